/*
 * Checks the LOAD statements written for unloaded data, in the fixed-position and the ASC dialect,
 * with their messages and return codes, and the check of a request that precedes them. The fixture
 * builds the task tree by hand, GLOBAL over UNLOAD over SELECTs over columns; a test hangs atoms
 * on it, calls the code under test and compares the LOAD file and the captured messages. LOAD
 * files stay open from one SELECT to the next, so they are closed before their directory is
 * removed. Two longer tests read converted records back with the statement as guide, and make
 * allocations fail one after another.
 */
#include "vrkrload.h"
#include "vrkrload_int.h"

#include "failalloc.h"
#include "files.h"
#include "msgs_capture.h"
#include "print_capture.h"
#include "obf.h"
#include "ochaine.h"
#include "ochar.h"
#include "ocnvft.h"
#include "olist.h"
#include "osysibm.h"
#include "vrk3db2util.h"
#include "vrk3main.h"
#include "vrk3main_int.h"
#include "vrk3token.h"
#include "vrk3tools.h"
#include "vrk3udb.h"
#include "vrkatom.h"
#include "vrkcol.h"
#include "vrktask.h"
#include "vrkucore.h"
#include "oconvert.h"
#include "orow.h"
#include "tia_reader.h"
#include "ucore_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Tasks and atoms are named by entries of the token table. Taking the name from its slot gives the
// hand-built tree the very strings of that table, not spellings repeated in the tests.
const char* tok(int iSlot)
{
    return gapnameTotalToken[iSlot];
}

// One output column: its output and source descriptors and what its
// conversion descriptor says of the field.
struct Col
{
    // Designated initializers must follow the order of declaration in C++, so the order of these
    // members is part of their use: moving one breaks the column tables below. Members that a
    // table leaves out keep the defaults given here.
    const char* pzcName = nullptr;
    // The number of the select item, from 1. A 0 marks a column that is in the record but is no
    // select item: the fixed-position statement leaves it out and still counts its bytes, and the
    // request check passes over it.
    int32_t iNumero = 0;
    // ASC tables also set bits above the type here, for numbers written in binary or packed form
    // and for LOBs in files of their own. Fixed-position tables give the plain type.
    uint32_t ulOutType = 0;
    // What it holds depends on the type: the length of a character column, a format letter for
    // dates and times, and for DECIMAL the precision in the high byte and the scale in the low
    // one, so DECIMAL(7,2) is 7 * 256 + 2 = 1794.
    uint32_t ulOutSub = 0;
    // The ASC tables give the width of the written text here, such as 11 for an INTEGER. A
    // fixed-position CHAR is stated from ulOutSub instead.
    int32_t iOutLen = 0;
    uint16_t usOutFlags = 0;
    // addColumn gives this code page to the source descriptor as well; there is no separate one
    // for the input.
    uint16_t usOutCcsid = 0;
    // The statement looks at the source type as well as the output type: a CHAR made from an
    // INTEGER is stated as INTEGER EXTERNAL.
    uint32_t ulInType = 0;
    uint32_t ulInSub = 0;
    int32_t iInLen = 0;
    uint16_t usInFlags = 0;
    // Bytes that one character can take in the output. It multiplies the width of character
    // fields: 5 characters of 3 bytes fill 15 bytes, and a VARCHAR(20) of 3 bytes fills 2 + 60 =
    // 62 with its length prefix.
    int16_t sCharSize = 1;
    // The width of a written date, time or timestamp, since its text is as long as the template:
    // 10 for YYYY-MM-DD.
    int16_t sTemplateLen = 0;
    // In the ASC test of every type this is the distance from the start of a field to its null
    // indicator: 2 for a SMALLINT at 1-2 with its indicator at 3, and 40 for a field at 55 with
    // its indicator at 95.
    int16_t sNullIndPos = 0;
    const char* pzcNull = nullptr; // the descriptor's NULL text, code page 850
    // Tests set it to 1 on the column that stands for the record end, which neither dialect lists
    // among its columns. At 0 addColumn hangs no such atom at all.
    int32_t iEcsopt = 0;
    const char* pzcLoadFormat = nullptr; // a date or time template as a loader's format text
};

// Asks the tools' own host name function, so that an entry of the node table made from it names
// this machine. The check is an EXPECT because an ASSERT cannot be used in a function that returns
// a value.
std::string localHost()
{
    char acHost[256];
    EXPECT_EQ(toolsGetHostName(acHost, sizeof acHost), 0u);
    return acHost;
}

// GLOBAL <- UNLOAD <- SELECTs <- column sub-tasks, in a fresh directory that
// takes the LOAD files. Conversion descriptors belong to the fixture.
class Rload : public testing::Test
{
protected:
    // Root of the tree. Destroying it takes the tasks below it along, so the fixture never
    // destroys punload by itself.
    vrktask* pglobal = nullptr;
    // The UNLOAD under which addSelect hangs its SELECTs. A test that needs a second UNLOAD points
    // this member at it and goes on using the same helpers.
    vrktask* punload = nullptr;
    std::string strDir;
    // The conversion descriptors made by addColumn. Their atoms are flagged as not owning them, so
    // this list is what keeps them until TearDown, even when a test destroys the tree they were
    // made for.
    std::vector<vrkucoreData*> apcore;

    void SetUp() override
    {
        tokenInitKeyword();
        pglobal = vrktaskCreateNamed(tok(TOKEN_GLOBAL));
        punload = vrktaskCreateNamed(tok(TOKEN_UNLOAD));
        EXPECT_EQ(vrktaskAddSubTask(pglobal, punload), 0);
        strDir = makeTempDir("/tmp/rload");
        // An empty name would turn path() into names right under the root directory, so the test
        // ends here without a directory.
        ASSERT_FALSE(strDir.empty());
    }

    void TearDown() override
    {
        // The LOAD files belong to the module, not to the fixture, and would stay open into the
        // next test. The call comes first, while the directory still exists, and has to succeed
        // also when a test has closed them itself.
        EXPECT_EQ(vrkrloadcloseFic(), 0);
        // The tree goes before the descriptors, because its atoms point at them. The other way
        // round would leave a tree full of pointers to freed memory.
        vrktaskDestroy(pglobal);
        // Undone member by member, as addColumn built them: the decimal point was initialised in
        // place and is deleted in place, the null text was created as an object and is destroyed
        // as one, and the form and the block came from strdup and calloc.
        for (vrkucoreData* pcore : apcore) {
            ocharDelete(&pcore->charDecimal);
            ocharDestroy(pcore->pcharNull);
            std::free(pcore->pzcLoadFormat);
            std::free(pcore);
        }
        std::filesystem::remove_all(strDir);
    }

    std::string path(const char* pzcName) const { return strDir + "/" + pzcName; }

    // The ASSERT returns from this helper alone. A test whose atom was refused goes on, is marked
    // as failed and usually shows a missing clause as well.
    static void add(vrktask* ptask, vrkatom* patom) { ASSERT_EQ(vrktaskAddAtom(ptask, patom), 0u); }
    static void addInt(vrktask* ptask, int iSlot, int32_t iValue)
    {
        add(ptask, vrkatomCreateInteger(tok(iSlot), iValue, nullptr, nullptr));
    }
    // The text goes in with its length, so it can hold zero bytes. The padding of a single zero
    // byte depends on that.
    static void addText(vrktask* ptask, int iSlot, const std::string& str, uint16_t usCcsid = 850)
    {
        add(ptask,
            vrkatomCreateChar(tok(iSlot), ocharCreateFromFixed(str.data(), static_cast<int>(str.size()), usCcsid),
                              nullptr, nullptr));
    }
    // The three code pages come in the order in which the statement prints them. A place holding 0
    // or 0xFFFE is left out: 37, 37, 0 gives CCSID(0037, 0037), and three zeros give no clause.
    static void addCcsid(vrktask* ptask, uint16_t us1, uint16_t us2, uint16_t us3)
    {
        add(ptask, vrkatomCreateTripleShort(tok(TOKEN_CCSID), us1, us2, us3, nullptr, nullptr));
    }
    // The text written for NULL, then the one for a value that is there, both in the given code
    // page. That page need not be the statement's own, and it decides how the NULLIF clause shows
    // the text.
    static void addNull(vrktask* ptask, const std::string& strNull, const std::string& strNotNull, uint16_t usCcsid)
    {
        add(ptask, vrkatomCreateDoubleChar(
                       tok(TOKEN_NULL), ocharCreateFromFixed(strNull.data(), static_cast<int>(strNull.size()), usCcsid),
                       ocharCreateFromFixed(strNotNull.data(), static_cast<int>(strNotNull.size()), usCcsid), nullptr,
                       nullptr));
    }
    // Builds a partition bitmap with the listed bits set, after clearing it so that nothing
    // depends on how obfCreate leaves it. The caller hands the bitmap on to an atom or an output
    // file and does not release it.
    static obf* parts(std::initializer_list<int> ai)
    {
        obf* pbf = obfCreate(UDB_PART_BITS);
        obfClearAll(pbf);
        for (int i : ai)
            obfSet(pbf, static_cast<uint32_t>(i));
        return pbf;
    }
    // One output file of the given host flags, for the given partitions.
    static void addOutput(vrktask* ptask, uint32_t ulFlags, obf* pbfParts)
    {
        // The list is given functions to clone and to destroy its items, so the output file put
        // into it goes when the list does. UDB_OUT_REPLACE is set in each case; a null bitmap
        // gives a file that names no partitions.
        olist* plist = olistCreate(0, udbOutFileCloneItem, udbOutFileDestroyItem);
        olistAppend(plist, udbOutFileCreate(ocharCreateFromFixed("out", 3, 850), nullptr, pbfParts,
                                            UDB_OUT_REPLACE | ulFlags, nullptr));
        add(ptask, vrkatomCreate(tok(TOKEN_OUTPUT), AT_OLIST, 0, reinterpret_cast<uintptr_t>(plist), nullptr, nullptr));
    }
    // The node table: partition i at host apzcHosts[i] (none: no partition).
    static void addNodes(vrktask* ptask, std::initializer_list<const char*> apzcHosts)
    {
        // calloc leaves the entries zeroed, so the copy of at most DB2UTIL_HOST_SIZE - 1 bytes
        // below ends in a zero byte whatever the length of the name.
        auto* pentries = static_cast<db2utilNodeEntry*>(std::calloc(apzcHosts.size(), sizeof(db2utilNodeEntry)));
        int32_t i = 0;
        for (const char* pzcHost : apzcHosts) {
            // A gap keeps its entry with partition -1, so that the index of a later host still
            // equals its partition number. In a table of a host, a null and another host, the last
            // one is partition 2.
            pentries[i].iPartition = pzcHost != nullptr ? i : -1;
            if (pzcHost != nullptr)
                std::strncpy(pentries[i].acHost, pzcHost, DB2UTIL_HOST_SIZE - 1);
            i++;
        }
        add(ptask,
            vrkatomCreate(tok(TOKEN_NODES), AT_BLOCK, 0, reinterpret_cast<uintptr_t>(pentries), nullptr, nullptr));
        // The number of entries goes in an atom of its own and counts the gaps, since the block
        // itself does not tell where it ends.
        addInt(ptask, TOKEN_NODES_NB, i);
    }
    static void addOutputList(vrktask* ptask, std::initializer_list<const char*> apzcNames)
    {
        // A list of references that own what they point to: the items are flagged as owned and the
        // list has the functions to clone and destroy them. Destroying the tree therefore releases
        // the names created here.
        olist* plist = olistCreateRef([](void* p) -> void* { return ocharClone(static_cast<ochar*>(p)); },
                                      [](void* p) { ocharDestroy(static_cast<ochar*>(p)); });
        for (const char* pzc : apzcNames)
            olistAppend(plist, olistCreateRefItem(plist, OLIST_REF_OWNED,
                                                  ocharCreateFromFixed(pzc, static_cast<int>(std::strlen(pzc)), 850)));
        add(ptask,
            vrkatomCreate(tok(TOKEN_OUTPUT_LIST), AT_OLIST, 0, reinterpret_cast<uintptr_t>(plist), nullptr, nullptr));
    }
    // An ASC SELECT of t.asc on this host, NULL as Y and N, padded with blanks.
    static void addAscOnThisHost(vrktask* ptask)
    {
        // What an ASC SELECT needs besides its columns and table. No code page is set, so the
        // commands of tests that use this helper have no CODEPAGE in their MODIFIED BY line.
        addNull(ptask, "Y", "N", 850);
        addText(ptask, TOKEN_PADDING, " ");
        addOutput(ptask, UDB_OUT_CURRENT_HOST, nullptr);
        addOutputList(ptask, {"t.asc"});
    }
    static void addLoadOpt(vrktask* ptask, const char* pzcText)
    {
        // The text goes through the program's own builder, so the tests see the options as a run
        // would. It is destroyed at once, and the atom has to stand without it.
        ochar* pchar = ocharCreateFromFixed(pzcText, static_cast<int>(std::strlen(pzcText)), 850);
        // The comma divides the options. What comes before it goes into the head of the statement
        // and what follows goes under a PART clause: with REPLACE RESUME NO, RESUME YES the head
        // says REPLACE RESUME NO and the partition RESUME YES.
        vrkatom* patom = _mainBuildLoadOptList(pchar);
        ocharDestroy(pchar);
        ASSERT_NE(patom, nullptr) << pzcText;
        add(ptask, patom);
    }

    VRKCOL* column(const char* pzcName, int32_t iNumero, uint32_t ulType, uint32_t ulSub, int32_t iLen,
                   uint16_t usFlags, uint16_t usCcsid)
    {
        // A null name creates the column without one instead of measuring a null string. The name
        // is not released here, since it has been handed to the column.
        ochar* pcharName =
            pzcName != nullptr ? ocharCreateFromFixed(pzcName, static_cast<int>(std::strlen(pzcName)), 850) : nullptr;
        VRKCOL* pcol = vrkcolCreate(pcharName, iNumero, nullptr, usFlags);
        pcol->ulType = ulType;
        pcol->ulSubType = ulSub;
        pcol->iLength = iLen;
        pcol->usCcsid = usCcsid;
        return pcol;
    }

    void addColumn(vrktask* pselect, const Col& c)
    {
        // One column is a sub-task with three atoms: the output descriptor, the source descriptor
        // and the conversion descriptor. The writer needs both descriptors, as the output gives
        // the field and the source what the value was. The order of the calls to addColumn is the
        // order of the fields in the record.
        vrktask* pecs = vrktaskCreateNamed(tok(TOKEN_ECSTASK));
        EXPECT_EQ(vrktaskAddSubTask(pselect, pecs), 0);
        VRKCOL* pcolOut = column(c.pzcName, c.iNumero, c.ulOutType, c.ulOutSub, c.iOutLen, c.usOutFlags, c.usOutCcsid);
        VRKCOL* pcolIn = column(c.pzcName, c.iNumero, c.ulInType, c.ulInSub, c.iInLen, c.usInFlags, c.usOutCcsid);
        add(pecs, vrkatomCreate(tok(TOKEN_COL), AT_VRKCOL, 0, reinterpret_cast<uintptr_t>(pcolOut), nullptr, nullptr));
        add(pecs,
            vrkatomCreate(tok(TOKEN_SOURCECOL), AT_VRKCOL, 0, reinterpret_cast<uintptr_t>(pcolIn), nullptr, nullptr));
        auto* pcore = static_cast<vrkucoreData*>(std::calloc(1, sizeof(vrkucoreData)));
        // Entered in the list before anything else is done with it, so that TearDown releases it
        // whatever fails later on.
        apcore.push_back(pcore);
        pcore->sCharSize = c.sCharSize;
        pcore->sTemplateLen = c.sTemplateLen;
        pcore->sNullIndPos = c.sNullIndPos;
        if (c.pzcLoadFormat != nullptr)
            pcore->pzcLoadFormat = strdup(c.pzcLoadFormat);
        // The decimal point is set for columns of every type, so TearDown can delete it without
        // asking what a column was.
        EXPECT_EQ(ocharInitFromFixed(&pcore->charDecimal, ".", 1, 850), 0);
        if (c.pzcNull != nullptr)
            pcore->pcharNull = ocharCreateFromFixed(c.pzcNull, static_cast<int>(std::strlen(c.pzcNull)), 850);
        // The flag keeps the tree from releasing the descriptor when it is destroyed. Without it
        // the block would be released a second time in TearDown.
        add(pecs, vrkatomCreate(tok(TOKEN_COREDATA), AT_UCOREDATA, VRKATOM_F_NOT_OWNED,
                                reinterpret_cast<uintptr_t>(pcore), nullptr, nullptr));
        if (c.iEcsopt != 0)
            addInt(pecs, TOKEN_ECSOPT, c.iEcsopt);
    }

    // A SELECT of the format whose statements go to the named LOAD file, with
    // one output on the current host.
    vrktask* addSelect(int32_t iFormat, uint32_t ulLoad, const char* pzcLoadFile, std::initializer_list<Col> aCols)
    {
        // Hangs a new SELECT behind those already under punload. It sets the format, the LOAD
        // flags, the LOAD file and the columns; code pages, null texts, table name and output file
        // are left to the caller.
        vrktask* pselect = vrktaskCreateNamed(tok(TOKEN_SELECT));
        EXPECT_EQ(vrktaskAddSubTask(punload, pselect), 0);
        addInt(pselect, TOKEN_FORMAT, iFormat);
        addInt(pselect, TOKEN_LOAD, static_cast<int32_t>(ulLoad));
        // A null name leaves the LOADFILE atom out altogether. The request check passes over such
        // a SELECT, and a test can then add a file outside the directory by itself.
        if (pzcLoadFile != nullptr)
            addText(pselect, TOKEN_LOADFILE, path(pzcLoadFile));
        for (const Col& c : aCols)
            addColumn(pselect, c);
        return pselect;
    }

    // Returns its SELECT so that the call can be wrapped around addSelect. A null qualifier adds
    // no atom, and the statement then names the table alone.
    vrktask* addTable(vrktask* pselect, const char* pzcQualifier, const char* pzcTable)
    {
        if (pzcQualifier != nullptr)
            addText(pselect, TOKEN_TBQUALIFIER, pzcQualifier);
        addText(pselect, TOKEN_TBNAME, pzcTable);
        return pselect;
    }
};

// The two places of the null indicator, behind the value or in front of it. A nullable SMALLINT
// that starts the record has its value at 1-2 and its indicator at 3 with kAfter, and its
// indicator at 1 and its value at 2-3 with kBefore.
constexpr uint32_t kAfter = 0x50000000;
constexpr uint32_t kBefore = 0x60000000;
constexpr uint16_t kNullSbcs = COL_NULL | COL_SBCS;

// ---------------------------------------------------------------------------
// Card lines.

TEST(RloadCard, CutsAtTheLastBlankThatFitsOrWhereTheRoomEnds)
{
    struct Case
    {
        const char* pzcText;
        // The column where the text begins, counted from 1. The columns left on that line are 73
        // less this number, so 70 leaves 3.
        int iColumn;
        int boEndLine;
        const char* pzcOut;
        // The column at which the next text would go on, as the function returns it. It is 1 when
        // the line was ended.
        int iNext;
    };
    const std::string str72(72, 'A'), str71(71, 'B');
    // In the first row the three columns from 70 take AB and the blank, so the cut falls on the
    // blank, which is dropped; the 7 letters that remain fill columns 1 to 7 and the next column
    // is 8. In the row that starts at 66, seven columns are left and the one blank stands first,
    // so an empty rest ends that line and ten letters lead to column 11.
    const Case cases[] = {
        {"AB CDEFGHI", 70, 0, "AB\nCDEFGHI", 8},  // blank within the 3 columns left
        {"ABCDEFGHIJ", 70, 0, "ABC\nDEFGHIJ", 8}, // none: cut after 3 bytes
        {"ABCDEFGHIJ", 70, 1, "ABC\nDEFGHIJ\n", 1},
        {str72.c_str(), 1, 1, "", 1},               // filled below
        {str71.c_str(), 1, 0, "", 72},              // fits on its line
        {" ABCDEFGHIJ", 66, 0, "\nABCDEFGHIJ", 11}, // a leading blank that does not fit ends the line
        {"", 10, 1, "\n", 1},
    };
    for (const Case& c : cases) {
        FILE* pfile = std::tmpfile();
        int iNext = _vrkrloadPrintLine80FromBuffer(c.pzcText, static_cast<int>(std::strlen(c.pzcText)), c.iColumn,
                                                   c.boEndLine, pfile);
        std::rewind(pfile);
        std::string strOut;
        // The byte is held in an int, because EOF could not be told from a byte of 0xFF in a char.
        for (int ch; (ch = std::fgetc(pfile)) != EOF;)
            strOut += static_cast<char>(ch);
        std::fclose(pfile);
        std::string strExpected = c.pzcOut;
        // The pointers are compared, not the texts. That works because both strings are constant
        // and the table holds their own buffers; the two rows have an empty expected text, which
        // is replaced here.
        if (c.pzcText == str72.c_str())
            strExpected = str72 + "\n\n"; // 72 columns, then the ended empty rest
        if (c.pzcText == str71.c_str())
            strExpected = str71;
        EXPECT_EQ(strOut, strExpected) << c.pzcText << " at " << c.iColumn;
        EXPECT_EQ(iNext, c.iNext) << c.pzcText << " at " << c.iColumn;
    }
}

TEST(RloadCard, LongTextNeverPassesColumn72)
{
    std::string strText;
    // Every seventh word, WORD0 first, drags a long run of X behind it. From column 30 just 43
    // columns are left, so WORD0 has no blank that fits and is cut within the word, while the
    // short words between are cut at blanks.
    for (int i = 0; i < 40; i++)
        strText +=
            "WORD" + std::to_string(i) +
            (i % 7 == 0 ? "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX " : " ");
    FILE* pfile = std::tmpfile();
    _vrkrloadPrintLine80FromBuffer(strText.data(), static_cast<int>(strText.size()), 30, 1, pfile);
    std::rewind(pfile);
    std::string strOut;
    for (int ch; (ch = std::fgetc(pfile)) != EOF;)
        strOut += static_cast<char>(ch);
    std::fclose(pfile);
    std::string strJoined;
    std::istringstream in(strOut);
    int iLine = 0;
    for (std::string strLine; std::getline(in, strLine); iLine++) {
        // The first line starts at column 30, so the 29 columns before it count towards its 72
        // although they are not in the file.
        EXPECT_LE(strLine.size() + (iLine == 0 ? 29u : 0u), 72u) << strLine;
        strJoined += strLine;
    }
    // Only blanks at the cuts are dropped.
    std::string strNoBlanks;
    // Blanks are taken out of both sides, since a cut may swallow one. What is left must agree
    // byte for byte, which shows a letter that was lost, doubled or moved.
    for (char ch : strText)
        if (ch != ' ')
            strNoBlanks += ch;
    std::string strJoinedNoBlanks;
    for (char ch : strJoined)
        if (ch != ' ')
            strJoinedNoBlanks += ch;
    EXPECT_EQ(strJoinedNoBlanks, strNoBlanks);
}

// ---------------------------------------------------------------------------
// Fixed-position statements.

const Col kOrderId{.pzcName = "ORDER_ID",
                   .iNumero = 1,
                   .ulOutType = OSYSIBM_INTEGER,
                   .ulOutSub = 4,
                   .iOutLen = 4,
                   .ulInType = OSYSIBM_INTEGER,
                   .ulInSub = 4,
                   .iInLen = 4};
// The nullable column of the ORDERS record. Under kAfter it takes 10 bytes and one more for its
// indicator, so it fills 5-15 behind the 4 bytes of ORDER_ID.
const Col kName{.pzcName = "NAME",
                .iNumero = 2,
                .ulOutType = OSYSIBM_CHAR,
                .ulOutSub = 10,
                .iOutLen = 10,
                .usOutFlags = kNullSbcs,
                .usOutCcsid = 37,
                .ulInType = OSYSIBM_CHAR,
                .ulInSub = 10,
                .iInLen = 10,
                .usInFlags = kNullSbcs};
// A packed DECIMAL(7,2): seven digits and a sign take 7 / 2 + 1 = 4 bytes. Behind NAME it lies at
// 16-19 with its indicator at 20.
const Col kAmount{.pzcName = "AMOUNT",
                  .iNumero = 3,
                  .ulOutType = OSYSIBM_DECIMAL,
                  .ulOutSub = (7 << 8) | 2,
                  .iOutLen = 4,
                  .usOutFlags = COL_NULL,
                  .ulInType = OSYSIBM_DECIMAL,
                  .ulInSub = (7 << 8) | 2,
                  .iInLen = 4,
                  .usInFlags = COL_NULL};

TEST_F(Rload, FixedStatementOfTheOrdersTable)
{
    // The options hang on the GLOBAL task and reach the SELECT from there. No partitions are asked
    // for, so RESUME YES, the part behind the comma, must not show up in the statement, and
    // FLOAT(IEEE) is added because the options name no FLOAT.
    addLoadOpt(pglobal, "LOADOPT REPLACE RESUME NO, RESUME YES ");
    vrktask* pselect =
        addTable(addSelect(FORMAT_DSNTIAUL, kAfter, "orders.load", {kOrderId, kName, kAmount}), "APP", "ORDERS");
    addCcsid(pselect, 37, 37, 1200);
    // 0x6F is the question mark of code page 37, which the statement shows as a readable
    // character. The other text is a single zero byte, built with a count because a literal would
    // end at it.
    addNull(pselect, "\x6F", std::string(1, '\0'), 37);
    addOutput(pselect, UDB_OUT_CURRENT_HOST, nullptr);
    MsgsCapture msgs;
    EXPECT_EQ(vrkrloadControlTaskGlobal(pglobal), 0);
    EXPECT_EQ(vrkrloadProcessSelect(pselect), 0);
    EXPECT_EQ(readFile(path("orders.load")), "LOAD DATA \n"
                                             " REPLACE RESUME NO FLOAT(IEEE)\n"
                                             " EBCDIC CCSID(0037, 0037,  1200)\n"
                                             "\n"
                                             "INTO TABLE APP.ORDERS\n"
                                             "(\n"
                                             "ORDER_ID\n"
                                             "     POSITION (     1  )         INTEGER\n"
                                             " ,\n"
                                             "NAME\n"
                                             "     POSITION (     5  )         CHAR (    10 ) \n"
                                             "     NULLIF(    15 ) = '?'\n"
                                             " ,\n"
                                             "AMOUNT\n"
                                             "     POSITION (    16 : 19    )  DECIMAL PACKED\n"
                                             "     NULLIF(    20 ) = '?'\n"
                                             "\n"
                                             ")\n"
                                             "\n");
    // The record length in the message is the sum of the fields and indicators: 4 for ORDER_ID, 10
    // + 1 for NAME and 4 + 1 for AMOUNT make 20.
    EXPECT_EQ(msgs.text(), "VRKU442I ZAL UTILITY HAS GENERATED LOAD FILE " + path("orders.load") + " (LRECL=20).\n");
}

// Every output type with the field type it is stated as, nullable columns
// before their values, a separator byte after each field, a column of the
// record that is no select item, the record end left out, and options with a
// SIZE, a LOG and no FLOAT; the null text of the ASCII family goes in hex.
TEST_F(Rload, FixedStatementOfEveryType)
{
    addLoadOpt(pglobal, "LOADOPT LOG NO SIZE 100, RESUME YES ");
    // The number of records comes out behind the options' own SIZE 100 and in front of
    // FLOAT(IEEE), on the same line.
    addInt(pglobal, TOKEN_NB_RECORD, 5000);
    // Two columns are written as CHAR but come from numbers, and are stated as what they hold. IC,
    // 11 wide from an INTEGER, becomes INTEGER EXTERNAL (11); DC, 9 wide from a DECIMAL(7,2),
    // becomes DECIMAL EXTERNAL (9, 2), with the width of the field and the scale of the source. A
    // BLOB has no field type here and is stated as TYPE UNKNOWN, yet its 100 bytes still push the
    // next field on.
    vrktask* pselect = addSelect(FORMAT_DSNTIAUL, kBefore, "every.load",
                                 {
                                     {.pzcName = "SI",
                                      .iNumero = 1,
                                      .ulOutType = OSYSIBM_SMALLINT,
                                      .ulOutSub = 2,
                                      .iOutLen = 2,
                                      .usOutFlags = COL_NULL,
                                      .ulInType = OSYSIBM_SMALLINT,
                                      .ulInSub = 2,
                                      .iInLen = 2},
                                     {.pzcName = "BI",
                                      .iNumero = 2,
                                      .ulOutType = OSYSIBM_BIGINT,
                                      .ulOutSub = 8,
                                      .iOutLen = 8,
                                      .ulInType = OSYSIBM_BIGINT,
                                      .ulInSub = 8,
                                      .iInLen = 8},
                                     {.pzcName = "R4",
                                      .iNumero = 3,
                                      .ulOutType = OSYSIBM_FLOAT,
                                      .ulOutSub = 4,
                                      .iOutLen = 4,
                                      .ulInType = OSYSIBM_FLOAT,
                                      .ulInSub = 4,
                                      .iInLen = 4},
                                     {.pzcName = "D8",
                                      .iNumero = 4,
                                      .ulOutType = OSYSIBM_DOUBLE,
                                      .ulOutSub = 8,
                                      .iOutLen = 8,
                                      .ulInType = OSYSIBM_DOUBLE,
                                      .ulInSub = 8,
                                      .iInLen = 8},
                                     {.pzcName = "IC",
                                      .iNumero = 5,
                                      .ulOutType = OSYSIBM_CHAR,
                                      .ulOutSub = 11,
                                      .iOutLen = 11,
                                      .usOutFlags = COL_SBCS,
                                      .usOutCcsid = 850,
                                      .ulInType = OSYSIBM_INTEGER,
                                      .ulInSub = 4,
                                      .iInLen = 4},
                                     {.pzcName = "DC",
                                      .iNumero = 6,
                                      .ulOutType = OSYSIBM_CHAR,
                                      .ulOutSub = 9,
                                      .iOutLen = 9,
                                      .usOutFlags = COL_SBCS,
                                      .usOutCcsid = 850,
                                      .ulInType = OSYSIBM_DECIMAL,
                                      .ulInSub = (7 << 8) | 2,
                                      .iInLen = 4},
                                     {.pzcName = "VC",
                                      .iNumero = 7,
                                      .ulOutType = OSYSIBM_VARCHAR,
                                      .ulOutSub = 20,
                                      .iOutLen = 20,
                                      .usOutFlags = COL_NULL | COL_VBCS,
                                      .usOutCcsid = 1208,
                                      .ulInType = OSYSIBM_VARCHAR,
                                      .ulInSub = 20,
                                      .iInLen = 20,
                                      .sCharSize = 3},
                                     {.pzcName = "DT",
                                      .iNumero = 8,
                                      .ulOutType = OSYSIBM_DATE,
                                      .ulOutSub = 'C',
                                      .iOutLen = 10,
                                      .ulInType = OSYSIBM_DATE,
                                      .ulInSub = 10,
                                      .iInLen = 4,
                                      .sTemplateLen = 10},
                                     {.pzcName = "TM",
                                      .iNumero = 9,
                                      .ulOutType = OSYSIBM_TIME,
                                      .ulOutSub = 'A',
                                      .iOutLen = 8,
                                      .ulInType = OSYSIBM_TIME,
                                      .ulInSub = 8,
                                      .iInLen = 3,
                                      .sTemplateLen = 8},
                                     {.pzcName = "TS",
                                      .iNumero = 10,
                                      .ulOutType = OSYSIBM_TIMESTAMP,
                                      .ulOutSub = 'B',
                                      .iOutLen = 26,
                                      .ulInType = OSYSIBM_TIMESTAMP,
                                      .ulInSub = 26,
                                      .iInLen = 10,
                                      .sTemplateLen = 26},
                                     {.pzcName = "G",
                                      .iNumero = 11,
                                      .ulOutType = OSYSIBM_GRAPHIC,
                                      .ulOutSub = 5,
                                      .iOutLen = 5,
                                      .usOutFlags = COL_DBCS,
                                      .ulInType = OSYSIBM_GRAPHIC,
                                      .ulInSub = 5,
                                      .iInLen = 5,
                                      .sCharSize = 2},
                                     {.pzcName = "VG",
                                      .iNumero = 12,
                                      .ulOutType = OSYSIBM_VARGRAPHIC,
                                      .ulOutSub = 6,
                                      .iOutLen = 6,
                                      .usOutFlags = COL_DBCS,
                                      .ulInType = OSYSIBM_VARGRAPHIC,
                                      .ulInSub = 6,
                                      .iInLen = 6,
                                      .sCharSize = 2},
                                     {.pzcName = "RID",
                                      .iNumero = 13,
                                      .ulOutType = OSYSIBM_ROWID,
                                      .ulOutSub = 40,
                                      .iOutLen = 40,
                                      .ulInType = OSYSIBM_ROWID,
                                      .ulInSub = 40,
                                      .iInLen = 40},
                                     {.pzcName = "LB",
                                      .iNumero = 14,
                                      .ulOutType = OSYSIBM_BLOB,
                                      .ulOutSub = 100,
                                      .iOutLen = 100,
                                      .ulInType = OSYSIBM_BLOB,
                                      .ulInSub = 100,
                                      .iInLen = 100},
                                     {.pzcName = "HIDDEN",
                                      .iNumero = 0,
                                      .ulOutType = OSYSIBM_INTEGER,
                                      .ulOutSub = 4,
                                      .iOutLen = 4,
                                      .ulInType = OSYSIBM_INTEGER,
                                      .ulInSub = 4,
                                      .iInLen = 4},
                                     {.pzcName = "low case",
                                      .iNumero = 15,
                                      .ulOutType = OSYSIBM_CHAR,
                                      .ulOutSub = 3,
                                      .iOutLen = 3,
                                      .usOutFlags = COL_NULL,
                                      .usOutCcsid = 850,
                                      .ulInType = OSYSIBM_CHAR,
                                      .ulInSub = 3,
                                      .iInLen = 3},
                                     {.pzcName = "EOL",
                                      .iNumero = 0,
                                      .ulOutType = OSYSIBM_CHAR,
                                      .ulOutSub = 1,
                                      .iOutLen = 1,
                                      .ulInType = OSYSIBM_CHAR,
                                      .ulInSub = 1,
                                      .iInLen = 1,
                                      .iEcsopt = 1},
                                 });
    addTable(pselect, nullptr, "T1");
    addCcsid(pselect, 850, 850, 1200);
    // This null text is in code page 850, and so comes out in hexadecimal. A text given in code
    // page 37 would come out as characters.
    addNull(pselect, "?", std::string(1, '\0'), 850);
    // The separator counts by being there, even with the value 0: each field is followed by one
    // more byte. That is why BI starts at 5, behind the indicator at 1, the value at 2-3 and the
    // separator at 4.
    addInt(pselect, TOKEN_SEP, 0);
    addOutput(pselect, UDB_OUT_CURRENT_HOST, nullptr);
    MsgsCapture msgs;
    EXPECT_EQ(vrkrloadProcessSelect(pselect), 0);
    // SI 1-2 after its indicator at 1 (value 2-3, sep 4); BI 5-12 (+1); R4 14-17; D8 19-26; IC 28-38;
    // DC 40-48; VC indicator 50, value 51-112 (3 x 20 + 2), sep; DT 114-123; TM 125-132; TS 134-159;
    // G 161-170; VG 172-185; RID 187-188; LB 190-289; HIDDEN 291-294; "low case" indicator 296,
    // value 297-299, sep: the record is 300 bytes.
    EXPECT_EQ(readFile(path("every.load")), "LOAD DATA \n"
                                            " LOG NO SIZE 100 5000 FLOAT(IEEE)\n"
                                            " ASCII CCSID(0850, 0850,  1200)\n"
                                            "\n"
                                            "INTO TABLE T1\n"
                                            "(\n"
                                            "SI\n"
                                            "     POSITION (     2  )         SMALLINT\n"
                                            "     NULLIF(     1 ) = X'3F'\n"
                                            " ,\n"
                                            "BI\n"
                                            "     POSITION (     5  )         BIGINT\n"
                                            " ,\n"
                                            "R4\n"
                                            "     POSITION (    14  )         REAL\n"
                                            " ,\n"
                                            "D8\n"
                                            "     POSITION (    19  )         FLOAT (    53 )\n"
                                            " ,\n"
                                            "IC\n"
                                            "     POSITION (    28  )         INTEGER EXTERNAL (    11 ) \n"
                                            " ,\n"
                                            "DC\n"
                                            "     POSITION (    40  )         DECIMAL EXTERNAL (     9,  2 ) \n"
                                            " ,\n"
                                            "VC\n"
                                            "     POSITION (    51  )         VARCHAR MIXED\n"
                                            "     NULLIF(    50 ) = X'3F'\n"
                                            " ,\n"
                                            "DT\n"
                                            "     POSITION (   114  )         DATE EXTERNAL (    10 ) \n"
                                            " ,\n"
                                            "TM\n"
                                            "     POSITION (   125  )         TIME EXTERNAL (     8 ) \n"
                                            " ,\n"
                                            "TS\n"
                                            "     POSITION (   134  )         TIMESTAMP EXTERNAL (    26 ) \n"
                                            " ,\n"
                                            "G\n"
                                            "     POSITION (   161  )         GRAPHIC (     5 ) \n"
                                            " ,\n"
                                            "VG\n"
                                            "     POSITION (   172  )         VARGRAPHIC\n"
                                            " ,\n"
                                            "RID\n"
                                            "     POSITION (   187  )         ROWID\n"
                                            " ,\n"
                                            "LB\n"
                                            "     POSITION (   190  )         TYPE UNKNOWN\n"
                                            " ,\n"
                                            "\"low case\"\n"
                                            "     POSITION (   297  )         CHAR MIXED (     3 ) \n"
                                            "     NULLIF(   296 ) = X'3F'\n"
                                            "\n"
                                            ")\n"
                                            "\n");
    // The record ends with the separator behind the last listed column, at 300. The EOL column,
    // with its option set, adds nothing to the length.
    EXPECT_EQ(msgs.text(), "VRKU442I ZAL UTILITY HAS GENERATED LOAD FILE " + path("every.load") + " (LRECL=300).\n");
}

// The head of the statement for the options and code pages a SELECT can have.
TEST_F(Rload, FixedStatementHeadFollowsOptionsAndCodePages)
{
    struct Case
    {
        // Differs from an empty list: without the atom the line of options is missing, while
        // options that are empty before the comma still give a line with FLOAT(IEEE).
        const char* pzcLoadOpt; // none: no LOADOPT_DATA at all
        uint16_t aus[3];
        const char* pzcHead;
    };
    // The first code page decides the family: 37 is EBCDIC, 850 ASCII and 1208 UNICODE. With
    // 0xFFFE in the other two places the family word is missing and one page is printed. An option
    // that names its own FLOAT keeps it and gets no second one.
    const Case cases[] = {
        {nullptr, {850, 850, 1200}, "LOAD DATA \n ASCII CCSID(0850, 0850,  1200)\n"},
        {"LOADOPT , RESUME YES ", {850, 0xFFFE, 0xFFFE}, "LOAD DATA \n FLOAT(IEEE)\n CCSID(0850)\n"},
        {"LOADOPT LOG NO ", {37, 37, 0}, "LOAD DATA \n LOG NO FLOAT(IEEE)\n EBCDIC CCSID(0037, 0037)\n"},
        {"LOADOPT REPLACE FLOAT(S390) ",
         {1208, 1208, 1200},
         "LOAD DATA \n REPLACE FLOAT(S390)\n UNICODE CCSID(1208, 1208,  1200)\n"},
        {"LOADOPT REPLACE ", {0, 0, 0}, "LOAD DATA \n REPLACE FLOAT(IEEE)\n\n"},
    };
    int iCase = 0;
    // The cases share one tree, where each adds a SELECT with a LOAD file of its own. The options
    // go on the SELECT and not on the GLOBAL task, where they would also reach the cases that
    // follow.
    for (const Case& c : cases) {
        std::string strName = "head" + std::to_string(iCase++);
        vrktask* pselect = addTable(addSelect(FORMAT_DSNTIAUL, kAfter, strName.c_str(), {kOrderId}), "Q", "T");
        if (c.pzcLoadOpt != nullptr)
            addLoadOpt(pselect, c.pzcLoadOpt);
        addCcsid(pselect, c.aus[0], c.aus[1], c.aus[2]);
        addOutput(pselect, UDB_OUT_CURRENT_HOST, nullptr);
        MsgsCapture msgs;
        EXPECT_EQ(vrkrloadProcessSelect(pselect), 0);
        std::string strText = readFile(path(strName.c_str()));
        // The cut falls before the newline of the empty line above INTO TABLE, so the head keeps
        // the newline of its own last line. Without code pages that line is empty, and the head
        // ends with two newlines.
        EXPECT_EQ(strText.substr(0, strText.find("\nINTO TABLE")), c.pzcHead) << strName;
    }
}

// A nullable VARCHAR(20) after a CHAR(10) under LOAD AFTER: width 22 from 11,
// its indicator at 33; a field wider than a LOAD statement can state is
// reported and still written.
TEST_F(Rload, FixedPositionsOfAVarcharAfterItsIndicatorAndAnOverlongField)
{
    Col colChar{.pzcName = "C",
                .iNumero = 1,
                .ulOutType = OSYSIBM_CHAR,
                .ulOutSub = 10,
                .iOutLen = 10,
                .usOutFlags = COL_SBCS,
                .usOutCcsid = 850,
                .ulInType = OSYSIBM_CHAR,
                .ulInSub = 10,
                .iInLen = 10};
    Col colVarchar{.pzcName = "V",
                   .iNumero = 2,
                   .ulOutType = OSYSIBM_VARCHAR,
                   .ulOutSub = 20,
                   .iOutLen = 20,
                   .usOutFlags = kNullSbcs,
                   .usOutCcsid = 850,
                   .ulInType = OSYSIBM_VARCHAR,
                   .ulInSub = 20,
                   .iInLen = 20};
    // A copy of the first column with 33000 put in ulOutSub and the 10 in iOutLen left alone. The
    // statement says CHAR (33000), which shows that the width of a fixed-position CHAR is taken
    // from ulOutSub.
    Col colWide = colChar;
    colWide.pzcName = "W";
    colWide.iNumero = 3;
    colWide.ulOutSub = 33000;
    vrktask* pselect =
        addTable(addSelect(FORMAT_DSNTIAUL, kAfter, "wide", {colChar, colVarchar, colWide}), nullptr, "T");
    addCcsid(pselect, 850, 850, 0);
    // The null text is in code page 37 although the statement is for 850. It is therefore shown as
    // the character '?', not in hexadecimal.
    addNull(pselect, "\x6F", std::string(1, '\0'), 37);
    addOutput(pselect, UDB_OUT_CURRENT_HOST, nullptr);
    MsgsCapture msgs;
    // The code says that the field is too long, but the file is complete and its message follows.
    // The record is 10 + 20 + 2 + 1 + 33000 = 33033 bytes.
    EXPECT_EQ(vrkrloadProcessSelect(pselect), VRKRLOAD_RC_FIELD_LONG); // VRKU440E: a warning
    std::string strText = readFile(path("wide"));
    EXPECT_NE(strText.find("V\n     POSITION (    11  )         VARCHAR\n     NULLIF(    33 ) = '?'\n"),
              std::string::npos)
        << strText;
    EXPECT_NE(strText.find("W\n     POSITION (    34  )         CHAR ( 33000 ) \n"), std::string::npos) << strText;
    EXPECT_EQ(msgs.text(), "VRKU440E COLUMN 3 - VALUE TOO LONG FOR LOAD COMMAND\n"
                           "VRKU442I ZAL UTILITY HAS GENERATED LOAD FILE " +
                               path("wide") + " (LRECL=33033).\n");
}

// A CHAR converted into a code page of up to three bytes a character is
// stated as wide as its field, and the next field follows it.
TEST_F(Rload, FixedCharOfAMultiByteCodePageIsAsWideAsItsField)
{
    // Five characters of up to three bytes make a field of 15. The indicator follows at 16 and
    // ORDER_ID at 17; counting characters instead of bytes would place them at 6 and 7.
    Col colChar{.pzcName = "C",
                .iNumero = 1,
                .ulOutType = OSYSIBM_CHAR,
                .ulOutSub = 5,
                .iOutLen = 5,
                .usOutFlags = COL_NULL,
                .usOutCcsid = 1208,
                .ulInType = OSYSIBM_CHAR,
                .ulInSub = 5,
                .iInLen = 5,
                .usInFlags = COL_NULL,
                .sCharSize = 3};
    vrktask* pselect = addTable(addSelect(FORMAT_DSNTIAUL, kAfter, "utf8", {colChar, kOrderId}), nullptr, "T");
    addCcsid(pselect, 1208, 1208, 1200);
    addNull(pselect, "?", std::string(1, '\0'), 1208);
    addOutput(pselect, UDB_OUT_CURRENT_HOST, nullptr);
    MsgsCapture msgs;
    EXPECT_EQ(vrkrloadProcessSelect(pselect), 0);
    std::string strText = readFile(path("utf8"));
    EXPECT_NE(strText.find("C\n     POSITION (     1  )         CHAR MIXED (    15 ) \n     NULLIF(    16 ) = X'3F'\n"),
              std::string::npos)
        << strText;
    EXPECT_NE(strText.find("ORDER_ID\n     POSITION (    17  )"), std::string::npos) << strText;
}

TEST_F(Rload, NullValueOfTheLoadCodePageAndQuotesInHexadecimal)
{
    struct Case
    {
        // The bytes as they stand in the code page of the next member, so the same question mark
        // is written as 0x6F or as 0x3F.
        const char* pzcNull;
        uint16_t usNullCcsid;
        uint16_t usLoad;
        const char* pzcClause;
    };
    // The page of the null text decides how it is shown, and the page of the statement which bytes
    // stand in the hexadecimal form: '?' from 850 becomes 3F for 850 and 6F for 37. ORDER_ID fills
    // 1-4, so the indicator starts at 5, and the text of two characters covers 5 to 6. The quote
    // of code page 37, 0x7D, is given as 27, its value in 850.
    const Case cases[] = {
        {"\x6F", 37, 37, "     NULLIF(     5 ) = '?'\n"},  // EBCDIC text back in 850
        {"?", 850, 850, "     NULLIF(     5 ) = X'3F'\n"}, // converted: hexadecimal
        {"?", 850, 37, "     NULLIF(     5 ) = X'6F'\n"},  // in the load code page
        {"\xC1\xC2", 37, 37, "     NULLIF(     5 : 6     ) = 'AB'\n"},
        {"\x7D", 37, 37, "     NULLIF(     5 ) = X'27'\n"}, // a quote cannot be quoted
    };
    int iCase = 0;
    for (const Case& c : cases) {
        std::string strName = "null" + std::to_string(iCase++);
        Col col = kOrderId;
        col.usOutFlags = COL_NULL;
        vrktask* pselect = addTable(addSelect(FORMAT_DSNTIAUL, kAfter, strName.c_str(), {col}), nullptr, "T");
        addCcsid(pselect, c.usLoad, c.usLoad, 0);
        addNull(pselect, c.pzcNull, std::string(1, '\0'), c.usNullCcsid);
        addOutput(pselect, UDB_OUT_CURRENT_HOST, nullptr);
        MsgsCapture msgs;
        EXPECT_EQ(vrkrloadProcessSelect(pselect), 0);
        std::string strText = readFile(path(strName.c_str()));
        // Takes out the whole NULLIF line with its newline, so that a clause with something extra
        // at its end does not pass.
        size_t ulAt = strText.find("     NULLIF");
        ASSERT_NE(ulAt, std::string::npos) << strText;
        EXPECT_EQ(strText.substr(ulAt, strText.find('\n', ulAt) + 1 - ulAt), c.pzcClause) << strName;
    }
}

TEST_F(Rload, ConstantsExpressionsAndUnknownNamesAskForAnEdit)
{
    struct Case
    {
        const char* pzcName;
        // Flags of the source column. That a value is a constant or the result of an expression is
        // known from the SELECT, not from the field that was written.
        uint16_t usInFlags;
        const char* pzcLine;
        const char* pzcMessages;
        int32_t iRc;
    };
    // The name is built up by the flags, _CONSTANT first, then _EXPRESSION, and _UNKNOWN for
    // COL_NAMED. A warning shows the name as far as it has got, so the column with both flags is
    // reported first as X_CONSTANT and then as X_CONSTANT_EXPRESSION. Its return code is that of
    // the first of the two.
    const Case cases[] = {
        {"NAME", COL_CSTE | COL_NAMED, "NAME_CONSTANT_UNKNOWN",
         "VRKU213W LOAD STATEMENT WARNING : COLUMN NAME_CONSTANT_UNKNOWN RESULTS FROM AN SQL EXPRESSION. LOAD "
         "STATEMENT MUST BE MODIFIED TO BE USABLE\n",
         VRKRLOAD_RC_CONSTANT},
        {"K", COL_CSTE, "K_CONSTANT",
         "VRKU212W LOAD STATEMENT WARNING : COLUMN K_CONSTANT IS A CONSTANT. LOAD STATEMENT MUST BE MODIFIED TO "
         "BE USABLE\n",
         VRKRLOAD_RC_CONSTANT},
        {"COL003", COL_OPRT | COL_NAMED, "COL003_EXPRESSION_UNKNOWN",
         "VRKU213W LOAD STATEMENT WARNING : COLUMN COL003_EXPRESSION_UNKNOWN RESULTS FROM AN SQL EXPRESSION. LOAD "
         "STATEMENT MUST BE MODIFIED TO BE USABLE\n",
         VRKRLOAD_RC_EXPRESSION},
        {"X", COL_CSTE | COL_OPRT, "X_CONSTANT_EXPRESSION",
         "VRKU212W LOAD STATEMENT WARNING : COLUMN X_CONSTANT IS A CONSTANT. LOAD STATEMENT MUST BE MODIFIED TO "
         "BE USABLE\nVRKU213W LOAD STATEMENT WARNING : COLUMN X_CONSTANT_EXPRESSION RESULTS FROM AN SQL "
         "EXPRESSION. LOAD STATEMENT MUST BE MODIFIED TO BE USABLE\n",
         VRKRLOAD_RC_CONSTANT}, // the first warning stays
    };
    int iCase = 0;
    for (const Case& c : cases) {
        std::string strName = "edit" + std::to_string(iCase++);
        Col col = kOrderId;
        col.pzcName = c.pzcName;
        col.usInFlags = c.usInFlags;
        vrktask* pselect = addTable(addSelect(FORMAT_DSNTIAUL, kAfter, strName.c_str(), {col}), nullptr, "T");
        addCcsid(pselect, 850, 850, 0);
        addOutput(pselect, UDB_OUT_CURRENT_HOST, nullptr);
        MsgsCapture msgs;
        EXPECT_EQ(vrkrloadProcessSelect(pselect), c.iRc) << c.pzcName;
        std::string strText = readFile(path(strName.c_str()));
        // The marked name must stand alone on its line, directly behind the opening parenthesis
        // and before its position. The statement is thus complete apart from the name that has to
        // be edited.
        EXPECT_NE(strText.find(std::string("(\n") + c.pzcLine + "\n     POSITION"), std::string::npos) << strText;
        std::string strMessages = msgs.text();
        // The message about the generated file is cut off, so the comparison covers the warnings
        // and their order.
        EXPECT_EQ(strMessages.substr(0, strMessages.find("VRKU442I")), c.pzcMessages);
    }
}

// A null text that the load code page cannot take is the statement's
// failure whatever warning a column raised before or after it: the code-page
// service's word belongs to another module and is compared by its severity.
TEST_F(Rload, ConversionFailureOutranksAColumnWarning)
{
    // A column that raises a warning and one whose null text has to be converted. A warning that
    // came first otherwise keeps its place in the return code, so both orders are tried: a failure
    // must win whether it finds a warning there or is followed by one.
    Col colConstant = kOrderId;
    colConstant.pzcName = "K";
    colConstant.usInFlags = COL_CSTE;
    Col colNullable = kName;
    colNullable.usOutFlags = COL_NULL;
    struct Case
    {
        const char* pzcName;
        bool boWarningFirst;
    };
    const Case cases[] = {{"warning first", true}, {"warning after", false}};
    int iCase = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcName);
        std::string strName = "rank" + std::to_string(iCase++);
        vrktask* pselect =
            addTable(c.boWarningFirst ? addSelect(FORMAT_DSNTIAUL, kAfter, strName.c_str(), {colConstant, colNullable})
                                      : addSelect(FORMAT_DSNTIAUL, kAfter, strName.c_str(), {colNullable, colConstant}),
                     nullptr, "T");
        // No converter of this ICU serves 4711.
        addCcsid(pselect, 4711, 4711, 0);
        addNull(pselect, "?", std::string(1, '\0'), 850);
        addOutput(pselect, UDB_OUT_CURRENT_HOST, nullptr);
        MsgsCapture msgs;
        int32_t iRc = vrkrloadProcessSelect(pselect);
        // Level 8 is where failures begin; the codes of the column warnings lie below it. The
        // exact value is left open, and messages are printed with it in case of a failure.
        EXPECT_GE(orcLevel(static_cast<uint32_t>(iRc)), 8) << std::hex << iRc << "\n" << msgs.text();
    }
}

TEST_F(Rload, UnknownTableNameIsMarkedAndReported)
{
    vrktask* pselect = addSelect(FORMAT_DSNTIAUL, kAfter, "notable", {kOrderId});
    // No table name is set on this SELECT. The position stored in the text of the SELECT is all
    // the writer has to point at it, and it comes back in the warning as POS(7, 3).
    vrkatom* patomSql =
        vrkatomCreateChar(tok(TOKEN_SELECTSQL), ocharCreateFromFixed("SELECT", 6, 850), nullptr, nullptr);
    patomSql->sFirstLine = 7;
    patomSql->sFirstColumn = 3;
    add(pselect, patomSql);
    addCcsid(pselect, 850, 850, 0);
    addOutput(pselect, UDB_OUT_CURRENT_HOST, nullptr);
    MsgsCapture msgs;
    // A missing table name does not change the return code. The question marks in the statement
    // and the warning are the only signs of it.
    EXPECT_EQ(vrkrloadProcessSelect(pselect), 0);
    EXPECT_NE(readFile(path("notable")).find("\nINTO TABLE ????????.????????\n(\n"), std::string::npos);
    EXPECT_EQ(msgs.text().substr(0, msgs.text().find("VRKU442I")),
              "VRKU211W LOAD STATEMENT WARNING : UNABLE TO DETERMINE TABLE NAME FOR SELECTSTARTING AT POS(7, 3).LOAD "
              "STATEMENT MUST BE MODIFIED\n");
}

// PART (1, 3) with a remote output for both: partition 1 lives here, 3 elsewhere.
TEST_F(Rload, PartitionedStatementHoldsThePartitionsOfThisHost)
{
    addLoadOpt(pglobal, "LOADOPT REPLACE RESUME NO, RESUME YES ");
    vrktask* pselect = addTable(addSelect(FORMAT_DSNTIAUL, kAfter, "parts", {kOrderId}), "Q", "T");
    addCcsid(pselect, 850, 850, 0);
    // The atom and the output file each get a bitmap of their own from parts(), as each of them
    // takes over the one it is given.
    add(pselect,
        vrkatomCreate(tok(TOKEN_PART), AT_OBF, 0, reinterpret_cast<uintptr_t>(parts({1, 3})), nullptr, nullptr));
    addOutput(pselect, UDB_OUT_REMOTE_HOST, parts({1, 3}));
    std::string strHost = localHost();
    // Partition 0 is elsewhere, 1 on this host, 2 a gap and 3 elsewhere. Of the requested 1 and 3
    // that leaves PART (1), and the options behind the comma, RESUME YES, are written under it.
    addNodes(pglobal, {"elsewhere", strHost.c_str(), nullptr, "elsewhere"});
    MsgsCapture msgs;
    EXPECT_EQ(vrkrloadProcessSelect(pselect), 0);
    EXPECT_EQ(readFile(path("parts")), "LOAD DATA \n"
                                       " REPLACE RESUME NO FLOAT(IEEE)\n"
                                       " ASCII CCSID(0850, 0850)\n"
                                       "\n"
                                       "INTO TABLE Q.T\n"
                                       "PART (1)\n"
                                       " RESUME YES\n"
                                       "(\n"
                                       "ORDER_ID\n"
                                       "     POSITION (     1  )         INTEGER\n"
                                       "\n"
                                       ")\n");
}

// ---------------------------------------------------------------------------
// Where statements are written, and the LOAD files.

TEST_F(Rload, RemoteOutputsOfOtherHostsWriteNothingHere)
{
    vrktask* pselect = addTable(addSelect(FORMAT_DSNTIAUL, kAfter, "remote", {kOrderId}), nullptr, "T");
    addCcsid(pselect, 850, 850, 0);
    // Partitions 5 and 7 lie beyond the three entries of the node table and 1 falls on its gap.
    // None of them may be taken for a partition of this host, and a lookup must not read past the
    // table.
    addOutput(pselect, UDB_OUT_REMOTE_HOST, parts({0, 1, 5, 7}));
    std::string strHost = localHost();
    // 0 elsewhere, 1 a gap, 5 beyond the table; 2 is here but no output names it.
    addNodes(pglobal, {"elsewhere", nullptr, strHost.c_str()});
    MsgsCapture msgs;
    EXPECT_EQ(vrkrloadProcessSelect(pselect), 0);
    // With nothing to write, the LOAD file is not even created, and no message claims that one was
    // generated.
    EXPECT_FALSE(std::filesystem::exists(path("remote")));
    EXPECT_EQ(msgs.text(), "");
}

TEST_F(Rload, SelectsOfOneProcessShareTheirLoadFileInOrder)
{
    {
        // An older file of the same name has to be emptied at the first SELECT of the run, but not
        // at the second, which must add its statement behind the first.
        std::ofstream out(path("shared"));
        out << "left over from an earlier run\n";
    }
    // A constant makes the second SELECT return a warning. This shows that a warning does not keep
    // a statement out of the shared file, and that the first SELECT keeps its own result of 0.
    Col colConstant = kOrderId;
    colConstant.usInFlags = COL_CSTE;
    vrktask* pfirst = addTable(addSelect(FORMAT_DSNTIAUL, kAfter, "shared", {kOrderId}), nullptr, "T1");
    vrktask* psecond = addTable(addSelect(FORMAT_DSNTIAUL, kAfter, "shared", {colConstant}), nullptr, "T2");
    for (vrktask* pselect : {pfirst, psecond}) {
        addCcsid(pselect, 850, 850, 0);
        addOutput(pselect, UDB_OUT_CURRENT_HOST, nullptr);
    }
    MsgsCapture msgs;
    EXPECT_EQ(vrkrloadProcessSelect(pfirst), 0);
    EXPECT_EQ(vrkrloadProcessSelect(psecond), VRKRLOAD_RC_CONSTANT);
    // Closed here so that the file is read in its final state. TearDown closes once more and
    // expects 0 again, so closing with no file open has to succeed.
    EXPECT_EQ(vrkrloadcloseFic(), 0);
    std::string strText = readFile(path("shared"));
    EXPECT_EQ(strText.find("left over"), std::string::npos);
    size_t ulFirst = strText.find("INTO TABLE T1"), ulSecond = strText.find("INTO TABLE T2");
    ASSERT_NE(ulFirst, std::string::npos);
    ASSERT_NE(ulSecond, std::string::npos);
    EXPECT_LT(ulFirst, ulSecond);
    EXPECT_EQ(strText.find("LOAD DATA"), 0u);
    // The search from position 1 finds a second head: each SELECT has a complete statement of its
    // own, not one statement with two tables.
    EXPECT_NE(strText.find("LOAD DATA", 1), std::string::npos);
}

TEST_F(Rload, LoadFileThatCannotBeCreatedFailsTheSelect)
{
    // Both dialects open the file by the same rule. The padding, the output list and the null
    // texts are what the ASC command needs; the loop adds them for both formats to keep one body.
    for (int32_t iFormat : {FORMAT_DSNTIAUL, FORMAT_ASC}) {
        vrktask* pselect = addTable(addSelect(iFormat, kAfter, "missing/dir/file", {kOrderId}), nullptr, "T");
        addCcsid(pselect, 850, 850, 0);
        addOutput(pselect, UDB_OUT_CURRENT_HOST, nullptr);
        addOutputList(pselect, {"t.asc"});
        addText(pselect, TOKEN_PADDING, " ");
        addNull(pselect, "Y", "N", 850);
        MsgsCapture msgs;
        // The directories of this path do not exist and are not made. The system's own reason is
        // reported first, then the failure of the statement, both with the full path.
        EXPECT_EQ(vrkrloadProcessSelect(pselect), VRKRLOAD_RC_OPEN);
        std::string strPath = path("missing/dir/file");
        EXPECT_EQ(msgs.text(),
                  "VRKU347E creat FAILURE ON FILE " + strPath +
                      " (No such file or directory)\nVRKU214E LOAD STATEMENT ERROR : FAILED TO OPEN FILE " + strPath +
                      "\n");
    }
}

TEST_F(Rload, LoadFileThatCannotBeWrittenFailsTheSelect)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    // /dev/full can be opened, but a write to it ends with no space left on the device. Output
    // through stdio is buffered, so the error may show up only when the text is flushed, and the
    // SELECT has to notice it before it returns.
    for (int32_t iFormat : {FORMAT_DSNTIAUL, FORMAT_ASC}) {
        // No file name is passed, because addSelect would put the test's directory in front of it.
        // The absolute name is added by the next line.
        vrktask* pselect = addTable(addSelect(iFormat, kAfter, nullptr, {kOrderId}), nullptr, "T");
        addText(pselect, TOKEN_LOADFILE, "/dev/full");
        addCcsid(pselect, 850, 850, 0);
        addOutput(pselect, UDB_OUT_CURRENT_HOST, nullptr);
        addOutputList(pselect, {"t.asc"});
        addText(pselect, TOKEN_PADDING, " ");
        addNull(pselect, "Y", "N", 850);
        MsgsCapture msgs;
        EXPECT_EQ(vrkrloadProcessSelect(pselect), VRKRLOAD_RC_WRITE);
        EXPECT_EQ(msgs.text(), "VRKU347E fwrite FAILURE ON FILE /dev/full (No space left on device)\n");
    }
    // The message of the loop was checked with captures that are gone by now. This one takes up
    // whatever closing the file may print.
    MsgsCapture msgs;
    EXPECT_EQ(vrkrloadcloseFic(), 0); // what a failed flush left behind may fail again here
}

// ---------------------------------------------------------------------------
// ASC commands.

TEST_F(Rload, AscCommandOfTheOrdersTable)
{
    // ORDER_ID takes 1-11. The indicator of NAME at 12 pushes its value to 13-22, and the one of
    // AMOUNT at 23 its value to 24-32: a DECIMAL of 7 digits is 9 wide, with room for the sign and
    // the decimal point. The record end makes the length 33.
    vrktask* pselect = addTable(addSelect(FORMAT_ASC, kBefore, "orders.asc.load",
                                          {
                                              {.pzcName = "ORDER_ID",
                                               .iNumero = 1,
                                               .ulOutType = OSYSIBM_INTEGER,
                                               .iOutLen = 11,
                                               .ulInType = OSYSIBM_INTEGER,
                                               .ulInSub = 4,
                                               .iInLen = 4},
                                              {.pzcName = "NAME",
                                               .iNumero = 2,
                                               .ulOutType = OSYSIBM_CHAR,
                                               .ulOutSub = 10,
                                               .iOutLen = 10,
                                               .usOutFlags = kNullSbcs,
                                               .usOutCcsid = 850,
                                               .ulInType = OSYSIBM_CHAR,
                                               .ulInSub = 10,
                                               .iInLen = 10,
                                               .pzcNull = "Y"},
                                              {.pzcName = "AMOUNT",
                                               .iNumero = 3,
                                               .ulOutType = OSYSIBM_DECIMAL,
                                               .iOutLen = 7,
                                               .usOutFlags = COL_NULL,
                                               .ulInType = OSYSIBM_DECIMAL,
                                               .ulInSub = (7 << 8) | 2,
                                               .iInLen = 4,
                                               .pzcNull = "Y"},
                                              {.pzcName = "EOL",
                                               .ulOutType = OSYSIBM_CHAR,
                                               .ulOutSub = 1,
                                               .iOutLen = 1,
                                               .ulInType = OSYSIBM_CHAR,
                                               .ulInSub = 1,
                                               .iInLen = 1,
                                               .iEcsopt = 1},
                                          }),
                                "APP", "ORDERS");
    addCcsid(pselect, 850, 850, 1200);
    addNull(pselect, "Y", "N", 850);
    addText(pselect, TOKEN_PADDING, " ");
    // The record end is one byte and is counted in RECLEN, though no field of METHOD L covers it.
    // With a length of 32 a loader would drift by a byte with each record.
    addText(pselect, TOKEN_CR, "\n");
    addOutput(pselect, UDB_OUT_CURRENT_HOST, nullptr);
    addOutputList(pselect, {"orders.asc"});
    MsgsCapture msgs;
    EXPECT_EQ(vrkrloadControlTaskGlobal(pglobal), 0);
    EXPECT_EQ(vrkrloadProcessSelect(pselect), 0);
    EXPECT_EQ(readFile(path("orders.asc.load")), "LOAD FROM orders.asc OF ASC\n"
                                                 "MODIFIED BY STRIPTBLANKS CODEPAGE=850 RECLEN=33\n"
                                                 "METHOD L (1 11,13 22,24 32) NULL INDICATORS (0,12,23)\n"
                                                 "INSERT INTO APP.ORDERS (ORDER_ID,NAME,AMOUNT);\n");
    // The ASC command is written without the message about a generated file that the
    // fixed-position statement gives, so the capture has to be empty.
    EXPECT_EQ(msgs.text(), "");
}

// Dates and times written in other forms than ISO's are named in the
// command, each kind once: without, a loader refuses them, or reads a day
// and month that swap places as another date. ISO forms need no name.
TEST_F(Rload, AscCommandNamesTheFormsOfDatesAndTimes)
{
    struct Case
    {
        const char* pzcWhat;
        const char *pzcDate, *pzcTime, *pzcStamp;
        const char* pzcModifiers;
    };
    // The form of the dates is used for two columns, D1 and D2, and must still appear once. In the
    // second case the time and timestamp keep their ISO forms and are not named beside the changed
    // date.
    const Case cases[] = {
        {"ISO forms", "YYYY-MM-DD", "HH.MM.SS", "YYYY-MM-DD-HH.MM.SS.UUUUUU", ""},
        {"day before month", "DD/MM/YYYY", "HH.MM.SS", "YYYY-MM-DD-HH.MM.SS.UUUUUU", "DATEFORMAT=\"DD/MM/YYYY\" "},
        {"every kind", "YYYYMMDD", "HH:MM TT", "YYYYMMDDHHMMSS",
         "DATEFORMAT=\"YYYYMMDD\" TIMEFORMAT=\"HH:MM TT\" TIMESTAMPFORMAT=\"YYYYMMDDHHMMSS\" "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        // The loop variable is a reference into the table, so the difference of addresses is the
        // index of the case and gives each one a file of its own.
        std::string strFile = std::string("dates") + std::to_string(&c - cases) + ".load";
        // No iOutLen is set for these columns: the width of a date or time field comes from the
        // length of its template, which is also the length of the form.
        auto col = [](const char* pzcName, int iNumero, uint32_t ulType, int16_t sLen, const char* pzcFormat) {
            return Col{.pzcName = pzcName,
                       .iNumero = iNumero,
                       .ulOutType = ulType,
                       .ulInType = ulType,
                       .sTemplateLen = sLen,
                       .pzcLoadFormat = pzcFormat};
        };
        auto len = [](const char* pzc) { return static_cast<int16_t>(std::strlen(pzc)); };
        vrktask* pselect = addTable(addSelect(FORMAT_ASC, kBefore, strFile.c_str(),
                                              {col("D1", 1, OSYSIBM_DATE, len(c.pzcDate), c.pzcDate),
                                               col("T", 2, OSYSIBM_TIME, len(c.pzcTime), c.pzcTime),
                                               col("D2", 3, OSYSIBM_DATE, len(c.pzcDate), c.pzcDate),
                                               col("S", 4, OSYSIBM_TIMESTAMP, len(c.pzcStamp), c.pzcStamp)}),
                                    "APP", "T");
        addAscOnThisHost(pselect);
        MsgsCapture msgs;
        EXPECT_EQ(vrkrloadControlTaskGlobal(pglobal), 0);
        EXPECT_EQ(vrkrloadProcessSelect(pselect), 0);
        // The four fields lie end to end without indicators, since none is nullable. For the ISO
        // forms the lengths are 10, 8, 10 and 26, which gives 1 10,11 18,19 28,29 54 and a record
        // of 54 bytes.
        int iD = len(c.pzcDate), iT = len(c.pzcTime), iS = len(c.pzcStamp);
        std::string strFields = "1 " + std::to_string(iD) + "," + std::to_string(iD + 1) + " " +
                                std::to_string(iD + iT) + "," + std::to_string(iD + iT + 1) + " " +
                                std::to_string(2 * iD + iT) + "," + std::to_string(2 * iD + iT + 1) + " " +
                                std::to_string(2 * iD + iT + iS);
        EXPECT_EQ(readFile(path(strFile.c_str())),
                  "LOAD FROM t.asc OF ASC\nMODIFIED BY STRIPTBLANKS " + std::string(c.pzcModifiers) +
                      "RECLEN=" + std::to_string(2 * iD + iT + iS) + "\nMETHOD L (" + strFields +
                      ") NULL INDICATORS (0,0,0,0)\nINSERT INTO APP.T (D1,T,D2,S);\n");
    }
}

// A form the statement would load as other values, or could not write, is
// warned of by its column; the statement is written all the same.
TEST_F(Rload, AscCommandWarnsOfDateFormsItWouldMisread)
{
    struct Case
    {
        const char* pzcWhat;
        uint32_t ulType;
        const char* pzcForm;
        const char* pzcFault; // none: no warning
    };
    // The texts are those of the messages, repeated here in full: a year of two digits in a date
    // or in a timestamp leads to the first, a delimiter that cannot stand between the quotes of
    // the statement to the second.
    const char kYear[] = "ITS YEAR HAS TWO DIGITS, TO WHICH A LOADER ADDS A CENTURY OF ITS OWN: CHOOSE A DATE FORMAT "
                         "WITH A FOUR-DIGIT YEAR";
    const char kDelim[] = "ITS DELIMITER CANNOT BE WRITTEN IN THE STATEMENT'S QUOTED FORMAT: NAME ANOTHER WITH "
                          "DATEDELIM OR TIMEDELIM";
    // The last form has no separators and runs its four-digit year into a day of the year. It must
    // pass without a warning, so the check cannot go by the number of letters alone.
    const Case cases[] = {
        {"two-digit year", OSYSIBM_DATE, "DD/MM/YY", kYear},
        {"two-digit year of a timestamp", OSYSIBM_TIMESTAMP, "YY-MM-DD-HH.MM.SS.UUUUUU", kYear},
        {"a double quote as delimiter", OSYSIBM_DATE, "YYYY\"MM\"DD", kDelim},
        {"a tab as delimiter", OSYSIBM_TIME, "HH\tMM\tSS", kDelim},
        {"four-digit year beside a day of the year", OSYSIBM_DATE, "YYYYDDD", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        std::string strFile = std::string("form") + std::to_string(&c - cases) + ".load";
        auto iLen = static_cast<int16_t>(std::strlen(c.pzcForm));
        vrktask* pselect = addTable(addSelect(FORMAT_ASC, kBefore, strFile.c_str(),
                                              {Col{.pzcName = "ID",
                                                   .iNumero = 1,
                                                   .ulOutType = OSYSIBM_INTEGER,
                                                   .iOutLen = 11,
                                                   .ulInType = OSYSIBM_INTEGER},
                                               Col{.pzcName = "HIRED",
                                                   .iNumero = 2,
                                                   .ulOutType = c.ulType,
                                                   .ulInType = c.ulType,
                                                   .sTemplateLen = iLen,
                                                   .pzcLoadFormat = c.pzcForm}}),
                                    "APP", "T");
        addAscOnThisHost(pselect);
        MsgsCapture msgs;
        EXPECT_EQ(vrkrloadControlTaskGlobal(pglobal), 0);
        // The warning has a code of its own, and a form without a fault returns 0. The affected
        // column is the second, so the message has to give number 2 and the name HIRED.
        EXPECT_EQ(vrkrloadProcessSelect(pselect), c.pzcFault != nullptr ? VRKRLOAD_RC_LOAD_FORM : 0u);
        EXPECT_EQ(msgs.text(), c.pzcFault == nullptr
                                   ? std::string()
                                   : "VRKU508W THE LOAD STATEMENT IN " + path(strFile.c_str()) +
                                         " CANNOT LOAD COLUMN 2 (HIRED) AS WRITTEN: " + c.pzcFault + "\n");
        // The INSERT line is the last of the command. Finding it shows that the warning did not
        // cut the statement short.
        EXPECT_NE(readFile(path(strFile.c_str())).find("INSERT INTO APP.T (ID,HIRED);\n"), std::string::npos);
    }
}

// A name DB2 would fold to upper case, and a file name with a blank, a
// statement's end or a command interpreter's character, are quoted:
// unquoted, the first names another column, the others other files or other
// commands. A name of plain path characters stands bare.
TEST_F(Rload, AscCommandQuotesLowerCaseNamesAndFileNamesWithBlanks)
{
    vrktask* pselect = addTable(addSelect(FORMAT_ASC, kBefore, "qty.asc.load",
                                          {
                                              {.pzcName = "qty",
                                               .iNumero = 1,
                                               .ulOutType = OSYSIBM_INTEGER,
                                               .iOutLen = 11,
                                               .ulInType = OSYSIBM_INTEGER,
                                               .ulInSub = 4,
                                               .iInLen = 4},
                                              {.pzcName = "PRICE",
                                               .iNumero = 2,
                                               .ulOutType = OSYSIBM_INTEGER,
                                               .iOutLen = 11,
                                               .ulInType = OSYSIBM_INTEGER,
                                               .ulInSub = 4,
                                               .iInLen = 4},
                                          }),
                                "app", "Orders");
    addCcsid(pselect, 850, 850, 1200);
    addText(pselect, TOKEN_PADDING, " ");
    addOutput(pselect, UDB_OUT_CURRENT_HOST, nullptr);
    // Three names need quotes, for a blank, for a semicolon and a redirection, and for a double
    // quote, a bar and a dollar sign; the double quote within the name is doubled. The fourth
    // name, with a slash, a hyphen and a dot, must stay as it is.
    addOutputList(pselect, {"my orders.asc", "x;id>pwned;.asc", "a\"b|$(c).asc", "dir/plain-1.asc"});
    MsgsCapture msgs;
    EXPECT_EQ(vrkrloadControlTaskGlobal(pglobal), 0);
    EXPECT_EQ(vrkrloadProcessSelect(pselect), 0);
    std::string sText = readFile(path("qty.asc.load"));
    // Everything up to the first newline is compared, so the quotes, the commas between the files
    // and the words behind them are checked together.
    EXPECT_EQ(sText.substr(0, sText.find('\n')),
              "LOAD FROM \"my orders.asc\",\"x;id>pwned;.asc\",\"a\"\"b|$(c).asc\",dir/plain-1.asc OF ASC");
    // The same rule decides for the schema, the table and the columns, one name at a time: PRICE
    // in the same list stands bare.
    EXPECT_NE(sText.find("INSERT INTO \"app\".\"Orders\" (\"qty\",PRICE);\n"), std::string::npos) << sText;
}

// The fixed-position statement describes what it loads: a BIGINT as BIGINT,
// bit data as bit data (a loader converts MIXED bytes), a lower-case name quoted.
TEST_F(Rload, FixedStatementDescribesBitDataAndQuotesLowerCaseNames)
{
    // One separator byte follows each field: the BIGINT takes 1-8, B 10-13, VB 15-22 with its two
    // bytes of length, and VC starts at 24. COL_FBD turns CHAR and VARCHAR into their BIT forms;
    // VC has neither that flag nor COL_SBCS and is stated as MIXED.
    vrktask* pselect = addTable(addSelect(FORMAT_DSNTIAUL, kBefore, "bits.load",
                                          {
                                              {.pzcName = "qty",
                                               .iNumero = 1,
                                               .ulOutType = OSYSIBM_BIGINT,
                                               .ulOutSub = 8,
                                               .iOutLen = 8,
                                               .ulInType = OSYSIBM_BIGINT,
                                               .ulInSub = 8,
                                               .iInLen = 8},
                                              {.pzcName = "B",
                                               .iNumero = 2,
                                               .ulOutType = OSYSIBM_CHAR,
                                               .ulOutSub = 4,
                                               .iOutLen = 4,
                                               .usOutFlags = COL_FBD,
                                               .ulInType = OSYSIBM_CHAR,
                                               .ulInSub = 4,
                                               .iInLen = 4,
                                               .usInFlags = COL_FBD},
                                              {.pzcName = "VB",
                                               .iNumero = 3,
                                               .ulOutType = OSYSIBM_VARCHAR,
                                               .ulOutSub = 6,
                                               .iOutLen = 6,
                                               .usOutFlags = COL_FBD,
                                               .ulInType = OSYSIBM_VARCHAR,
                                               .ulInSub = 6,
                                               .iInLen = 6,
                                               .usInFlags = COL_FBD},
                                              {.pzcName = "VC",
                                               .iNumero = 4,
                                               .ulOutType = OSYSIBM_VARCHAR,
                                               .ulOutSub = 6,
                                               .iOutLen = 6,
                                               .usOutCcsid = 850,
                                               .ulInType = OSYSIBM_VARCHAR,
                                               .ulInSub = 6,
                                               .iInLen = 6},
                                          }),
                                nullptr, "T1");
    addCcsid(pselect, 850, 850, 1200);
    addInt(pselect, TOKEN_SEP, 0);
    addOutput(pselect, UDB_OUT_CURRENT_HOST, nullptr);
    MsgsCapture msgs;
    EXPECT_EQ(vrkrloadProcessSelect(pselect), 0);
    std::string sText = readFile(path("bits.load"));
    EXPECT_NE(sText.find("\"qty\"\n     POSITION (     1  )         BIGINT\n"), std::string::npos) << sText;
    EXPECT_NE(sText.find("B\n     POSITION (    10  )         CHAR BIT (     4 ) \n"), std::string::npos) << sText;
    EXPECT_NE(sText.find("VB\n     POSITION (    15  )         VARCHAR BIT\n"), std::string::npos) << sText;
    EXPECT_NE(sText.find("VC\n     POSITION (    24  )         VARCHAR MIXED\n"), std::string::npos) << sText;
}

// A name that is a word of SQL or of the statements (ORDER, FROM, DEC,
// POSITION) is quoted in both dialects, table, qualifier and columns alike:
// bare, a loader reads the word; a name that only begins like one stands bare.
TEST_F(Rload, NamesThatAreWordsAreQuotedInBothStatements)
{
    for (int iFormat : {FORMAT_DSNTIAUL, FORMAT_ASC}) {
        SCOPED_TRACE(iFormat == FORMAT_ASC ? "ASC" : "DSNTIAUL");
        // The width has to suit the dialect: an INTEGER is 4 bytes in the fixed-position record
        // and up to 11 characters in the ASC one.
        auto col = [&](const char* pzcName, int iNumero) {
            return Col{.pzcName = pzcName,
                       .iNumero = iNumero,
                       .ulOutType = OSYSIBM_INTEGER,
                       .ulOutSub = 4,
                       .iOutLen = iFormat == FORMAT_ASC ? 11 : 4,
                       .ulInType = OSYSIBM_INTEGER,
                       .ulInSub = 4,
                       .iInLen = 4};
        };
        std::string sFile = iFormat == FORMAT_ASC ? "words.asc.load" : "words.load";
        // ORDERS begins with the word ORDER and is there as the counterpart: a comparison by
        // prefix would put it in quotes too.
        vrktask* pselect = addTable(addSelect(iFormat, kBefore, sFile.c_str(),
                                              {col("FROM", 1), col("POSITION", 2), col("DEC", 3), col("ORDERS", 4)}),
                                    "SELECT", "ORDER");
        addCcsid(pselect, 850, 850, 1200);
        addText(pselect, TOKEN_PADDING, " ");
        addOutput(pselect, UDB_OUT_CURRENT_HOST, nullptr);
        if (iFormat == FORMAT_ASC)
            addOutputList(pselect, {"words.asc"});
        MsgsCapture msgs;
        EXPECT_EQ(vrkrloadControlTaskGlobal(pglobal), 0);
        EXPECT_EQ(vrkrloadProcessSelect(pselect), 0);
        std::string sText = readFile(path(sFile.c_str()));
        if (iFormat == FORMAT_ASC) {
            EXPECT_NE(sText.find("INSERT INTO \"SELECT\".\"ORDER\" (\"FROM\",\"POSITION\",\"DEC\",ORDERS);\n"),
                      std::string::npos)
                << sText;
            // The ASC command has one INSERT line that covers all the names, so the checks below
            // are for the fixed-position statement alone.
            continue;
        }
        EXPECT_NE(sText.find("INTO TABLE \"SELECT\".\"ORDER\"\n"), std::string::npos) << sText;
        // ORDERS is looked for with a newline on both sides, which a quoted name cannot match. For
        // the others the quotes themselves are the proof.
        for (const char* pzc : {"\"FROM\"\n", "\"POSITION\"\n", "\"DEC\"\n", "\nORDERS\n"})
            EXPECT_NE(sText.find(pzc), std::string::npos) << pzc << sText;
    }
}

// A LOB in a file of its own leaves 255 bytes of file name in the record,
// whatever the characters of the output code page take.
TEST_F(Rload, AscLobFileNamesTakeTheirFieldOf255Bytes)
{
    // Both columns have more than one byte to a character, 3 and 2, which would make a field of
    // 255 characters 765 or 510 bytes wide. The field of a file name is 255 bytes as it stands: CL
    // fills 1-255, the indicator of DB is at 256 and its value at 257-511.
    vrktask* pselect = addTable(addSelect(FORMAT_ASC, kBefore, "refs.asc.load",
                                          {
                                              {.pzcName = "CL",
                                               .iNumero = 1,
                                               .ulOutType = 0x0600 | OSYSIBM_CLOB,
                                               .iOutLen = 255,
                                               .usOutCcsid = 1208,
                                               .ulInType = OSYSIBM_CLOB,
                                               .ulInSub = 1000,
                                               .iInLen = 1000,
                                               .sCharSize = 3},
                                              {.pzcName = "DB",
                                               .iNumero = 2,
                                               .ulOutType = 0x0400 | OSYSIBM_DBCLOB,
                                               .iOutLen = 255,
                                               .usOutFlags = COL_NULL,
                                               .usOutCcsid = 1200,
                                               .ulInType = OSYSIBM_DBCLOB,
                                               .ulInSub = 500,
                                               .iInLen = 500,
                                               .sCharSize = 2,
                                               .pzcNull = "Y"},
                                          }),
                                "APP", "DOCS");
    addCcsid(pselect, 1208, 1208, 1200);
    addNull(pselect, "Y", "N", 850);
    addText(pselect, TOKEN_PADDING, " ");
    addText(pselect, TOKEN_LOBFILE, "lobbase");
    addOutput(pselect, UDB_OUT_CURRENT_HOST, nullptr);
    addOutputList(pselect, {"refs.asc"});
    MsgsCapture msgs;
    // The length of 511 and the two ranges together rule out a width multiplied by the character
    // size, which would show in both lines.
    EXPECT_EQ(vrkrloadProcessSelect(pselect), 0);
    std::string sLoad = readFile(path("refs.asc.load"));
    EXPECT_NE(sLoad.find("RECLEN=511\n"), std::string::npos) << sLoad;
    EXPECT_NE(sLoad.find("METHOD L (1 255,257 511) NULL INDICATORS (0,256)\n"), std::string::npos) << sLoad;
}

// Every source type with its width, indicators after the values, binary and
// packed numbers, LOBs in files, an EBCDIC NULL text, null padding, a column
// that is no select item, two output files, and the overlong field warnings.
TEST_F(Rload, AscCommandOfEveryType)
{
    // Flags that ASC columns carry above their type for a number written in binary or in packed
    // form. The statement must then use the width of the stored number and not that of its text.
    constexpr uint32_t kBin = 0x200, kPacked = 0x400;
    vrktask* pselect = addSelect(FORMAT_ASC, kAfter, "every.asc.load",
                                 {
                                     {.pzcName = "SI",
                                      .iNumero = 1,
                                      .ulOutType = OSYSIBM_SMALLINT | kBin,
                                      .iOutLen = 6,
                                      .usOutFlags = COL_NULL,
                                      .ulInType = OSYSIBM_SMALLINT,
                                      .ulInSub = 2,
                                      .iInLen = 2,
                                      .sNullIndPos = 2,
                                      .pzcNull = "\xE8"},
                                     {.pzcName = "I",
                                      .iNumero = 2,
                                      .ulOutType = OSYSIBM_INTEGER,
                                      .iOutLen = 11,
                                      .ulInType = OSYSIBM_INTEGER,
                                      .ulInSub = 4,
                                      .iInLen = 4},
                                     {.pzcName = "BI",
                                      .iNumero = 3,
                                      .ulOutType = OSYSIBM_BIGINT | kBin,
                                      .iOutLen = 20,
                                      .ulInType = OSYSIBM_BIGINT,
                                      .ulInSub = 8,
                                      .iInLen = 8},
                                     {.pzcName = "D8",
                                      .iNumero = 4,
                                      .ulOutType = OSYSIBM_DOUBLE,
                                      .iOutLen = 24,
                                      .ulInType = OSYSIBM_DOUBLE,
                                      .ulInSub = 8,
                                      .iInLen = 8},
                                     {.pzcName = "R4",
                                      .iNumero = 5,
                                      .ulOutType = OSYSIBM_FLOAT | kBin,
                                      .iOutLen = 14,
                                      .ulInType = OSYSIBM_FLOAT,
                                      .ulInSub = 4,
                                      .iInLen = 4},
                                     {.pzcName = "DP",
                                      .iNumero = 6,
                                      .ulOutType = OSYSIBM_DECIMAL | kPacked,
                                      .iOutLen = 7,
                                      .ulInType = OSYSIBM_DECIMAL,
                                      .ulInSub = (7 << 8) | 2,
                                      .iInLen = 4},
                                     {.pzcName = "VC",
                                      .iNumero = 7,
                                      .ulOutType = OSYSIBM_VARCHAR,
                                      .ulOutSub = 20,
                                      .iOutLen = 20,
                                      .usOutFlags = COL_NULL,
                                      .ulInType = OSYSIBM_VARCHAR,
                                      .ulInSub = 20,
                                      .iInLen = 20,
                                      .sCharSize = 2,
                                      .sNullIndPos = 40,
                                      .pzcNull = "\xE8"},
                                     {.pzcName = "DT",
                                      .iNumero = 8,
                                      .ulOutType = OSYSIBM_DATE,
                                      .iOutLen = 10,
                                      .ulInType = OSYSIBM_DATE,
                                      .ulInSub = 10,
                                      .iInLen = 4,
                                      .sTemplateLen = 10},
                                     {.pzcName = "TM",
                                      .iNumero = 9,
                                      .ulOutType = OSYSIBM_TIME,
                                      .iOutLen = 8,
                                      .ulInType = OSYSIBM_TIME,
                                      .ulInSub = 8,
                                      .iInLen = 3,
                                      .sTemplateLen = 8},
                                     {.pzcName = "TS",
                                      .iNumero = 10,
                                      .ulOutType = OSYSIBM_TIMESTAMP,
                                      .iOutLen = 26,
                                      .ulInType = OSYSIBM_TIMESTAMP,
                                      .ulInSub = 26,
                                      .iInLen = 10,
                                      .sTemplateLen = 26},
                                     {.pzcName = "G",
                                      .iNumero = 11,
                                      .ulOutType = OSYSIBM_GRAPHIC,
                                      .iOutLen = 10,
                                      .ulInType = OSYSIBM_GRAPHIC,
                                      .ulInSub = 5,
                                      .iInLen = 5},
                                     {.pzcName = "CL",
                                      .iNumero = 12,
                                      .ulOutType = OSYSIBM_CLOB,
                                      .iOutLen = 40,
                                      .ulInType = OSYSIBM_CLOB,
                                      .ulInSub = 100000,
                                      .iInLen = 100000},
                                     {.pzcName = "DB",
                                      .iNumero = 13,
                                      .ulOutType = OSYSIBM_DBCLOB,
                                      .iOutLen = 40,
                                      .ulInType = OSYSIBM_DBCLOB,
                                      .ulInSub = 20000,
                                      .iInLen = 20000},
                                     {.pzcName = "HIDDEN",
                                      .iNumero = 0,
                                      .ulOutType = OSYSIBM_CHAR,
                                      .iOutLen = 33000,
                                      .usOutFlags = COL_NULL,
                                      .ulInType = OSYSIBM_CHAR,
                                      .ulInSub = 3,
                                      .iInLen = 3},
                                 });
    addTable(pselect, "Q", "T");
    // A table name given for the load takes the place of the SELECT's own, with its qualifier: the
    // command says "NEW T" and not Q.T. The blank in the name is why it is quoted.
    add(pselect, vrkatomCreate(tok(TOKEN_LOADTBNAME), AT_OCHAR, 0,
                               reinterpret_cast<uintptr_t>(ocharCreateFromFixed("NEW T", 5, 850)), nullptr, nullptr));
    addCcsid(pselect, 37, 37, 0);
    // The letters Y and N in code page 37. Y is what DB2 takes as the null indicator by default,
    // but in this page it is another byte, so the command has to name it and does so with the raw
    // byte.
    addNull(pselect, "\xE8", "\xD5", 37);
    addInt(pselect, TOKEN_NULLID, EBCDIC_YES);
    // Fields padded with zero bytes call for STRIPTNULLS, where blanks call for STRIPTBLANKS.
    addText(pselect, TOKEN_PADDING, std::string(1, '\0'));
    addInt(pselect, TOKEN_BINARYNUMERICS, 1);
    addInt(pselect, TOKEN_PACKEDDECIMAL, 1);
    // This list has no functions to clone or destroy its items, and the path goes in without the
    // flag for an owned one. The path thus stays with the test, which destroys it at the end.
    olist* plistLobs = olistCreateRef(nullptr, nullptr);
    udbLobPath* plob = udbLobPathCreate();
    plob->pcharPath = ocharCreateFromFixed("/lobs/", 6, 850);
    olistAppend(plistLobs, olistCreateRefItem(plistLobs, 0, plob));
    add(pselect, vrkatomCreate(tok(TOKEN_LOB), AT_OLIST, 0, reinterpret_cast<uintptr_t>(plistLobs), nullptr, nullptr));
    addText(pselect, TOKEN_LOBFILE, "lobbase");
    addInt(pselect, TOKEN_LLS, 1);
    addOutput(pselect, UDB_OUT_CURRENT_HOST, nullptr);
    addOutputList(pselect, {"every_1.asc", "every_2.asc"});
    MsgsCapture msgs;
    // The long field is HIDDEN with its 33000 bytes. Its warning names column 0, and the column is
    // listed in the command like the others, unlike in the fixed-position statement. Having no
    // indicator position set, it gets a 0 among the indicators although it is nullable.
    EXPECT_EQ(vrkrloadProcessSelect(pselect), VRKRLOAD_RC_FIELD_LONG); // VRKU440E: a warning
    // SI 1-2 then its indicator 3; I 4-14; BI 15-22; D8 23-46; R4 47-50; DP 51-54 (7 / 2 + 1);
    // VC 55-94 (2 x 20) then 95; DT 96-105; TM 106-113; TS 114-139; G 140-149; CL 150-189;
    // DB 190-229; HIDDEN 230-33229 without an indicator.
    EXPECT_EQ(readFile(path("every.asc.load")),
              "LOAD FROM every_1.asc,every_2.asc OF ASC LOBS FROM /lobs/\n"
              "MODIFIED BY STRIPTNULLS NULLINDCHAR=\xE8 LOBSINFILE BINARYNUMERICS PACKEDDECIMAL CODEPAGE=37 "
              "RECLEN=33229\n"
              "METHOD L (1 2,4 14,15 22,23 46,47 50,51 54,55 94,96 105,106 113,114 139,140 149,150 189,190 229,"
              "230 33229) NULL INDICATORS (3,0,0,0,0,0,95,0,0,0,0,0,0,0)\n"
              "INSERT INTO \"NEW T\" (SI,I,BI,D8,R4,DP,VC,DT,TM,TS,G,CL,DB,HIDDEN);\n");
    EXPECT_EQ(msgs.text(), "VRKU440E COLUMN 0 - VALUE TOO LONG FOR LOAD COMMAND\n");
    // Destroyed after the last call that reads the command's LOB paths. The list in the tree still
    // points at it but does not own it.
    udbLobPathDestroy(plob);
}

TEST_F(Rload, AscInlineLobsLongerThanTheLoadLimitAreReported)
{
    // The limits are 32700 bytes, and 16350 characters where a character takes two bytes. B
    // exceeds its limit and the general one for a field as well, and gets both messages; D is one
    // character over and gets the first alone.
    vrktask* pselect = addSelect(FORMAT_ASC, kAfter, "lob.asc.load",
                                 {
                                     {.pzcName = "B",
                                      .iNumero = 1,
                                      .ulOutType = OSYSIBM_BLOB,
                                      .iOutLen = 40000,
                                      .ulInType = OSYSIBM_BLOB,
                                      .iInLen = 40000},
                                     {.pzcName = "D",
                                      .iNumero = 2,
                                      .ulOutType = OSYSIBM_DBCLOB,
                                      .iOutLen = 16351,
                                      .ulInType = OSYSIBM_DBCLOB,
                                      .iInLen = 16351},
                                 });
    addNull(pselect, "Y", "N", 850);
    addText(pselect, TOKEN_PADDING, " ");
    addOutput(pselect, UDB_OUT_CURRENT_HOST, nullptr);
    addOutputList(pselect, {"lob.asc"});
    MsgsCapture msgs;
    EXPECT_EQ(vrkrloadProcessSelect(pselect), VRKRLOAD_RC_FIELD_LONG); // VRKU440E: a warning
    // There is no table name either, but the ASC dialect gives no warning for that: the question
    // marks in the INSERT line are all that shows it.
    EXPECT_EQ(msgs.text(), "VRKU441W LOB VALUE TOO LONG (> 32700) - TRUNCATION WILL BE DONE FOR COLUMN 1\n"
                           "VRKU440E COLUMN 1 - VALUE TOO LONG FOR LOAD COMMAND\n"
                           "VRKU441W LOB VALUE TOO LONG (> 16350) - TRUNCATION WILL BE DONE FOR COLUMN 2\n");
    EXPECT_EQ(readFile(path("lob.asc.load")), "LOAD FROM lob.asc OF ASC\n"
                                              "MODIFIED BY STRIPTBLANKS RECLEN=56351\n"
                                              "METHOD L (1 40000,40001 56351) NULL INDICATORS (0,0)\n"
                                              "INSERT INTO ????????.???????? (B,D);\n");
}

// ---------------------------------------------------------------------------
// Request check.

TEST_F(Rload, RequestCheckFindsFormatsConversionsDateFormatsAndCodePages)
{
    // A case is a request with a single column and the outcome of the check for it. The check runs
    // before any data is unloaded, so no LOAD file takes part.
    struct Case
    {
        const char* pzcWhat;
        int32_t iFormat;
        Col col;
        const char* pzcMessages;
        int32_t iRc;
    };
    // The cases come in groups: conversions that a LOAD statement cannot express, format letters
    // beyond those known for the type, requests the check must leave alone, and code pages that
    // differ from the statement's. Timestamps know one letter more than times, so F is refused for
    // a time and accepted for a timestamp, where G is the first one refused.
    const Case cases[] = {
        {"number to VARCHAR",
         FORMAT_DSNTIAUL,
         {.pzcName = "N", .iNumero = 1, .ulOutType = OSYSIBM_VARCHAR, .ulInType = OSYSIBM_INTEGER},
         "VRKU215E LOAD STATEMENT ERROR : INVALID CONVERSION FOR COLUMN N\n",
         VRKRLOAD_RC_CONVERSION},
        {"date to time",
         FORMAT_DSNTIAUL,
         {.pzcName = "D", .iNumero = 1, .ulOutType = OSYSIBM_TIME, .ulOutSub = 'A', .ulInType = OSYSIBM_DATE},
         "VRKU215E LOAD STATEMENT ERROR : INVALID CONVERSION FOR COLUMN D\n",
         VRKRLOAD_RC_CONVERSION},
        {"graphic to CHAR",
         FORMAT_DSNTIAUL,
         {.pzcName = "G", .iNumero = 1, .ulOutType = OSYSIBM_CHAR, .ulInType = OSYSIBM_GRAPHIC},
         "VRKU215E LOAD STATEMENT ERROR : INVALID CONVERSION FOR COLUMN G\n",
         VRKRLOAD_RC_CONVERSION},
        {"date format Q",
         FORMAT_DSNTIAUL,
         {.pzcName = "D", .iNumero = 1, .ulOutType = OSYSIBM_DATE, .ulOutSub = 'Q', .ulInType = OSYSIBM_DATE},
         "VRKU200E LOAD STATEMENT ERROR : DATE FORMAT INVALID FOR COLUMN D\n",
         VRKRLOAD_RC_DATE_FORMAT},
        {"time format F",
         FORMAT_DSNTIAUL,
         {.pzcName = "T", .iNumero = 1, .ulOutType = OSYSIBM_TIME, .ulOutSub = 'F', .ulInType = OSYSIBM_TIME},
         "VRKU201E LOAD STATEMENT ERROR : TIME FORMAT INVALID FOR COLUMN T\n",
         VRKRLOAD_RC_DATE_FORMAT},
        {"timestamp format G",
         FORMAT_DSNTIAUL,
         {.pzcName = "S", .iNumero = 1, .ulOutType = OSYSIBM_TIMESTAMP, .ulOutSub = 'G', .ulInType = OSYSIBM_TIMESTAMP},
         "VRKU202E LOAD STATEMENT ERROR : TIMESTAMP FORMAT INVALID COLUMN S\n",
         VRKRLOAD_RC_DATE_FORMAT},
        {"timestamp format F",
         FORMAT_DSNTIAUL,
         {.pzcName = "S", .iNumero = 1, .ulOutType = OSYSIBM_TIMESTAMP, .ulOutSub = 'F', .ulInType = OSYSIBM_TIMESTAMP},
         "",
         0},
        {"ASC does not state dates",
         FORMAT_ASC,
         {.pzcName = "D", .iNumero = 1, .ulOutType = OSYSIBM_TIME, .ulOutSub = 'Z', .ulInType = OSYSIBM_DATE},
         "",
         0},
        {"not a select item",
         FORMAT_DSNTIAUL,
         {.pzcName = "N", .iNumero = 0, .ulOutType = OSYSIBM_VARCHAR, .ulInType = OSYSIBM_INTEGER},
         "",
         0},
        {"SBCS column of another code page",
         FORMAT_DSNTIAUL,
         {.pzcName = "C",
          .iNumero = 1,
          .ulOutType = OSYSIBM_CHAR,
          .usOutFlags = COL_SBCS,
          .usOutCcsid = 819,
          .ulInType = OSYSIBM_CHAR},
         "VRKU204W LOAD STATEMENT WARNING : COLUMN C WITH CCSID 819 DIFFERENT FROM LOAD CCSID 850\n",
         VRKRLOAD_RC_CCSID},
        {"DBCS column of another code page",
         FORMAT_DSNTIAUL,
         {.pzcName = "C",
          .iNumero = 1,
          .ulOutType = OSYSIBM_CHAR,
          .usOutFlags = COL_SBCS | COL_DBCS,
          .usOutCcsid = 819,
          .ulInType = OSYSIBM_CHAR},
         "",
         0},
        {"bit data",
         FORMAT_DSNTIAUL,
         {.pzcName = "C",
          .iNumero = 1,
          .ulOutType = OSYSIBM_CHAR,
          .usOutFlags = COL_SBCS,
          .usOutCcsid = 0xFFFF,
          .ulInType = OSYSIBM_CHAR},
         "",
         0},
    };
    for (const Case& c : cases) {
        // The check walks the whole tree, so the column of an earlier case would be reported again
        // with a later one. Each case therefore starts from a new tree, and the one of the last
        // case is left for TearDown. The descriptors of the old trees stay in apcore until then.
        vrktaskDestroy(pglobal);
        pglobal = vrktaskCreateNamed(tok(TOKEN_GLOBAL));
        punload = vrktaskCreateNamed(tok(TOKEN_UNLOAD));
        EXPECT_EQ(vrktaskAddSubTask(pglobal, punload), 0);
        vrktask* pselect = addSelect(c.iFormat, kAfter, "check", {c.col});
        // The code page the columns are compared with. A column of 819 is reported against 850;
        // one that also has the DBCS flag, or whose page is 0xFFFF, is not.
        addCcsid(pselect, 850, 850, 1200);
        MsgsCapture msgs;
        EXPECT_EQ(vrkrloadControlTaskGlobal(pglobal), c.iRc) << c.pzcWhat;
        EXPECT_EQ(msgs.text(), c.pzcMessages) << c.pzcWhat;
    }
}

TEST_F(Rload, RequestCheckStopsAnUnloadAtItsFirstFormatWithoutLoad)
{
    // A column with a conversion that the check refuses. Put into a SELECT it works as a probe: if
    // the check gets there a message VRKU215E appears, and if not there is none.
    Col colBad{.pzcName = "N", .iNumero = 1, .ulOutType = OSYSIBM_VARCHAR, .ulInType = OSYSIBM_INTEGER};
    // Set on the GLOBAL task, so that the SELECTs of both UNLOADs find it there without one of
    // their own.
    addCcsid(pglobal, 850, 850, 0);
    addSelect(FORMAT_DSNTIAUL, kAfter, "a", {colBad});
    // IXF cannot go with a LOADFILE, and this ends the check of the first UNLOAD. The DEL SELECT
    // behind it would have been reported for the same reason, so its absence from the messages
    // proves the stop.
    addSelect(FORMAT_IXF, 0, "b", {});
    addSelect(FORMAT_DEL, 0, "c", {});
    addSelect(FORMAT_DSNTIAUL, kAfter, "d", {colBad}); // after the stop: not checked
    vrktask* punload2 = vrktaskCreateNamed(tok(TOKEN_UNLOAD));
    EXPECT_EQ(vrktaskAddSubTask(pglobal, punload2), 0);
    // From here on addSelect builds under the second UNLOAD. The check has to go on with it after
    // leaving the first.
    punload = punload2;
    vrktask* pinvalid = addSelect(FORMAT_DSNTIAUL, kAfter, "f", {colBad});
    // The bad column of this SELECT must stay unreported because the SELECT is marked as invalid.
    // The next two are passed over as well, because they have no LOADFILE.
    vrktaskSetInvalid(pinvalid, 1);
    addSelect(FORMAT_DSNTIAUL, 0, nullptr, {colBad}); // no LOADFILE
    addSelect(FORMAT_IXF, 0, nullptr, {});            // no LOADFILE either
    addSelect(FORMAT_DELIMITED, 0, "e", {});
    MsgsCapture msgs;
    // The conversion error came first, but the result is the format error. Both UNLOADs contribute
    // to the one return code.
    EXPECT_EQ(vrkrloadControlTaskGlobal(pglobal), VRKRLOAD_RC_FORMAT);
    EXPECT_EQ(msgs.text(), "VRKU215E LOAD STATEMENT ERROR : INVALID CONVERSION FOR COLUMN N\n"
                           "VRKU436E ERROR : CLAUSE LOADFILE IS INCOMPATIBLE WITH OUTPUT FORMAT IXF\n"
                           "VRKU436E ERROR : CLAUSE LOADFILE IS INCOMPATIBLE WITH OUTPUT FORMAT DELIMITED\n");
}

TEST_F(Rload, RequestCheckOfAnUnknownSourceTypeIsAnInvariant)
{
    // A BLOB as the source of a fixed-position field is a type the check has no rule for. The
    // program is expected to end there, and not to report it as a user's mistake.
    Col colLob{.pzcName = "L", .iNumero = 1, .ulOutType = OSYSIBM_BLOB, .ulInType = OSYSIBM_BLOB};
    addSelect(FORMAT_DSNTIAUL, kAfter, "lob", {colLob});
    // EXPECT_DEATH runs the call in a child process and looks for the text in what it writes to
    // stderr. The test itself lives on, so the tree is still there for TearDown.
    EXPECT_DEATH((void)vrkrloadControlTaskGlobal(pglobal), "unknown type");
}

// ---------------------------------------------------------------------------
// Records read back with the statement alone.

// One column of the round trip: what the statement generator is told of it,
// its conversion key and input layout, and its value in three rows.
struct TiaColumn
{
    Col col;
    // The types as the converters know them. The low byte of usIn is the type of the column, and
    // its bit 0x0800 says that NULL is allowed, which in the page row means a flag byte behind the
    // slot.
    uint16_t usIn, usOut;
    uint32_t ulInLength;          // the input column's declared length
    uint16_t usCcsidIn;           // code-page conversion from it to the output CCSID; 0: none
    const char* pzcTemplate;      // dates and times: the template in code page 37
    // The first row must hold a value where the type has a fixed size, because its number of bytes
    // is also the size of the slot for the other rows. An empty value means NULL in a nullable
    // column and a length of zero in one that is not.
    std::vector<uint8_t> aRow[3]; // the stored value; empty: NULL
    const char* apzcRead[3];      // what the reader gives
};

// A date, time or timestamp template of this format, already in code page
// 37, and the offsets of its components, told by its length.
void setTemplate37(vrkucoreData* pd, const char* pzcTemplate)
{
    // The positions of the components are taken from the length alone: 8 is a time, and other
    // lengths follow the layout of a timestamp, of which a date is the beginning. In
    // 2005-11-28-13.45.30.123456 the month starts at 5, the day at 8, the hour at 11, the minute
    // at 14, the second at 17 and the fraction at 20.
    size_t ulLen = std::strlen(pzcTemplate);
    pd->pcTemplate = static_cast<char*>(std::malloc(ulLen + 1));
    std::memcpy(pd->pcTemplate, pzcTemplate, ulLen + 1);
    pd->sTemplateLen = static_cast<int16_t>(ulLen);
    if (ulLen == 8) {
        pd->sPosMinute = 3, pd->sPosSecond = 6;
        return;
    }
    // The year points at the last two of its four digits, behind the century at the start of the
    // text.
    pd->sPosYear = 2, pd->sPosMonth = 5, pd->sPosDay = 8;
    pd->sPosHour = 11, pd->sPosMinute = 14, pd->sPosSecond = 17, pd->sPosMicro = 20;
}

// Page-row layout: fixed slots in column order, each nullable one followed by
// its flag byte; a varying value's 4-byte slot points into the variable part,
// a long one's to a long-field descriptor there, which points to the value.
std::vector<uint8_t> tiaRecord(const std::vector<TiaColumn>& cols, int iRow, std::vector<int32_t>* paiOffset)
{
    auto type = [](const TiaColumn& c) { return c.usIn & 0xFF; };
    // Appends the low n bytes of a number, highest byte first, which is the byte order of the
    // page.
    auto be = [](std::vector<uint8_t>* p, size_t ul, int n) {
        for (int i = n - 1; i >= 0; i--)
            p->push_back(static_cast<uint8_t>(ul >> (8 * i)));
    };
    std::vector<uint8_t> fixed, var;
    // The size of the fixed part has to be known before the first slot is written, because slots
    // point behind it. With the columns of the test below it is 81 bytes.
    size_t ulFixed = 0;
    for (const TiaColumn& c : cols) {
        bool boVar = type(c) == 0x08 || type(c) == 0x0E || type(c) == 0x09 || type(c) == 0x0F;
        ulFixed += (boVar ? 4 : c.aRow[0].size()) + ((c.usIn & 0x0800) != 0 ? 1 : 0);
    }
    paiOffset->clear();
    for (const TiaColumn& c : cols) {
        // Offsets are counted from the start of the fixed part and not from the 8 bytes put in
        // front of the record at the end. The pointers into the variable part are counted in the
        // same way.
        paiOffset->push_back(static_cast<int32_t>(fixed.size()));
        const std::vector<uint8_t>& v = c.aRow[iRow];
        bool boNull = v.empty() && (c.usIn & 0x0800) != 0;
        // Where the next variable value will lie. In the first row of the test below VC goes to 81
        // with 5 bytes, VG to 86 with 4, and the descriptor of LVC to 90.
        size_t ulAt = ulFixed + var.size();
        if (type(c) == 0x08 || type(c) == 0x0E) {
            be(&fixed, ulAt, 2);
            be(&fixed, v.size(), 2);
            var.insert(var.end(), v.begin(), v.end());
        } else if (type(c) == 0x09 || type(c) == 0x0F) {
            // A long value takes two steps. Its slot holds the place and size of a descriptor of
            // 12 bytes, made of the length, a zero and the place of the value, which follows at
            // once: the descriptor of LVC at 90 leads to its 6 bytes at 102.
            be(&fixed, ulAt, 2);
            be(&fixed, 12, 2);
            be(&var, v.size(), 4);
            be(&var, 0, 4);
            be(&var, ulAt + 12, 4);
            var.insert(var.end(), v.begin(), v.end());
        } else if (boNull)
            fixed.insert(fixed.end(), c.aRow[0].size(), 0xA5); // a NULL's slot holds anything
        else
            fixed.insert(fixed.end(), v.begin(), v.end());
        // The flag follows the slot of a nullable column, 1 for NULL. A varying column that is
        // NULL also has a length of 0 in its slot, so the converter has to go by this byte to tell
        // it from an empty value.
        if ((c.usIn & 0x0800) != 0)
            fixed.push_back(boNull ? 1 : 0);
    }
    // Eight bytes stand in front of the fixed part and are not counted in any offset.
    std::vector<uint8_t> record(8, 0);
    record.insert(record.end(), fixed.begin(), fixed.end());
    record.insert(record.end(), var.begin(), var.end());
    return record;
}

// The converters write records of every kind of column, with the indicator
// after and before the value; the statement written for the same SELECT is
// all the reader gets to find each value, its length and its null state.
TEST_F(Rload, ConvertedRecordsReadBackByTheStatementAlone)
{
    const uint16_t N = COL_NULL;
    // Source and output get the same type, so the statement describes plain fields. The converters
    // are told separately, in the next members of the table, about the change of code page.
    auto col = [](const char* pzcName, int32_t iNumero, uint32_t ulType, uint32_t ulSub, uint16_t usFlags,
                  int16_t sCharSize = 1, int16_t sTemplateLen = 0) {
        return Col{.pzcName = pzcName,
                   .iNumero = iNumero,
                   .ulOutType = ulType,
                   .ulOutSub = ulSub,
                   .iOutLen = static_cast<int32_t>(ulSub),
                   .usOutFlags = usFlags,
                   // Character columns are of the run's EBCDIC page; bit data would have none.
                   .usOutCcsid = static_cast<uint16_t>(
                       ulType == OSYSIBM_CHAR || ulType == OSYSIBM_VARCHAR || ulType == OSYSIBM_LONGVARCHAR ? 37 : 0),
                   .ulInType = ulType,
                   .ulInSub = ulSub,
                   .iInLen = static_cast<int32_t>(ulSub),
                   .usInFlags = usFlags,
                   .sCharSize = sCharSize,
                   .sTemplateLen = sTemplateLen};
    };
    // Rows are chosen to differ in what could be mixed up: a value, a NULL where allowed, and an
    // edge such as an empty string, blanks, a negative number or the largest SMALLINT. Character
    // values are stored in code page 850, written in 37 and read back as UTF-8, so the 0x90 in
    // NAME must return as the two bytes C3 89. The reader gives a DECIMAL without its point: 12 34
    // 56 7C is 1234567, and a last half byte of D is a minus.
    const std::vector<TiaColumn> cols = {
        {col("ID", 1, OSYSIBM_INTEGER, 4, 0),
         0x0002,
         0xE002,
         4,
         0,
         nullptr,
         {{0, 0, 0, 1}, {0, 0, 0, 2}, {0xFF, 0xFF, 0xFF, 0xFD}},
         {"1", "2", "-3"}},
        {col("NAME", 2, OSYSIBM_CHAR, 6, N | COL_SBCS),
         0x0807,
         0xEA07,
         6,
         850,
         nullptr,
         {{0x90, 'C', 'O', 'L', 'E', ' '}, {}, {' ', ' ', ' ', ' ', ' ', ' '}},
         {"\xC3\x89"
          "COLE ",
          "<NULL>", "      "}},
        {col("AMOUNT", 3, OSYSIBM_DECIMAL, 7 << 8 | 2, N),
         0x0803,
         0xE803,
         7 << 8 | 2,
         0,
         nullptr,
         {{0x12, 0x34, 0x56, 0x7C}, {}, {0x00, 0x00, 0x00, 0x5D}},
         {"1234567", "<NULL>", "-5"}},
        {col("SI", 4, OSYSIBM_SMALLINT, 2, N),
         0x0801,
         0xE801,
         2,
         0,
         nullptr,
         {{0xFF, 0xFD}, {}, {0x7F, 0xFF}},
         {"-3", "<NULL>", "32767"}},
        {col("DB", 5, OSYSIBM_DOUBLE, 8, 0),
         0x0004,
         0xE004,
         8,
         0,
         nullptr,
         {{0x3F, 0xF8, 0, 0, 0, 0, 0, 0}, {0xBF, 0xE0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
         {"1.5", "-0.5", "0"}},
        {col("RL", 6, OSYSIBM_FLOAT, 4, 0),
         0x0005,
         0xE005,
         4,
         0,
         nullptr,
         {{0x3E, 0x80, 0, 0}, {0x40, 0x40, 0, 0}, {0xC1, 0x20, 0, 0}},
         {"0.25", "3", "-10"}},
        {col("VC", 7, OSYSIBM_VARCHAR, 8, N | COL_SBCS),
         0x0808,
         0xEA08,
         8,
         850,
         nullptr,
         {{'h', 0x82, 'l', 'l', 'o'}, {}, {}},
         {"h\xC3\xA9llo", "<NULL>", "<NULL>"}},
        {col("DT", 8, OSYSIBM_DATE, 'C', N, 1, 10),
         0x080A,
         0xEA0A,
         0,
         0,
         "0000\x60"
         "00\x60"
         "00",
         {{0x20, 0x05, 0x11, 0x28}, {}, {0x00, 0x01, 0x01, 0x01}},
         {"2005-11-28", "<NULL>", "0001-01-01"}},
        {col("TM", 9, OSYSIBM_TIME, 'A', 0, 1, 8),
         0x000B,
         0xE20B,
         0,
         0,
         "00\x4B"
         "00\x4B"
         "00",
         {{0x13, 0x45, 0x30}, {0x00, 0x00, 0x01}, {0x23, 0x59, 0x59}},
         {"13.45.30", "00.00.01", "23.59.59"}},
        {col("TS", 10, OSYSIBM_TIMESTAMP, 'B', N, 1, 26),
         0x080C,
         0xEA0C,
         0,
         0,
         "0000\x60"
         "00\x60"
         "00\x60"
         "00\x4B"
         "00\x4B"
         "00\x4B"
         "000000",
         {{0x20, 0x05, 0x11, 0x28, 0x13, 0x45, 0x30, 0x12, 0x34, 0x56},
          {},
          {0x19, 0x99, 0x12, 0x31, 0x23, 0x59, 0x59, 0x99, 0x99, 0x99}},
         {"2005-11-28-13.45.30.123456", "<NULL>", "1999-12-31-23.59.59.999999"}},
        {col("G", 11, OSYSIBM_GRAPHIC, 2, N | COL_DBCS, 2),
         0x080D,
         0xE80D,
         2,
         0,
         nullptr,
         {{0x30, 0x42, 0x30, 0x44}, {}, {0x30, 0x00, 0x30, 0x00}},
         {"\xE3\x81\x82\xE3\x81\x84", "<NULL>", "\xE3\x80\x80\xE3\x80\x80"}},
        {col("VG", 12, OSYSIBM_VARGRAPHIC, 3, COL_DBCS, 2),
         0x000E,
         0xE00E,
         3,
         0,
         nullptr,
         {{0x00, 'a', 0x00, 'b'}, {}, {0x30, 0x42, 0x00, 'z', 0x30, 0x44}},
         {"ab", "", "\xE3\x81\x82z\xE3\x81\x84"}},
        {col("BI", 13, OSYSIBM_BIGINT, 8, 0),
         0x0006,
         0xE006,
         8,
         0,
         nullptr,
         {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}, {0, 0, 0, 0, 0, 0, 0, 7}, {0x7F, 0, 0, 0, 0, 0, 0, 0}},
         {"-2", "7", "9151314442816847872"}},
        {col("LVC", 14, OSYSIBM_LONGVARCHAR, 12, N | COL_SBCS),
         0x0809,
         0xEA09,
         12,
         850,
         nullptr,
         {{'l', 'o', 'n', 'g', ' ', 0x82}, {}, {'x'}},
         {"long \xC3\xA9", "<NULL>", "x"}},
        {col("LVG", 15, OSYSIBM_LONGVARGRAPHIC, 3, COL_DBCS, 2),
         0x000F,
         0xE00F,
         3,
         0,
         nullptr,
         {{0x30, 0x42}, {0x00, 'q', 0x00, 'r', 0x00, 's'}, {}},
         {"\xE3\x81\x82", "qrs", ""}},
    };
    // The whole trip is made twice, once for each place of the indicator. Names of files and
    // SELECT are separate for each pass, so the second does not add to the file of the first.
    for (uint32_t ulLoad : {kAfter, kBefore}) {
        SCOPED_TRACE(ulLoad == kAfter ? "after" : "before");
        std::string strName = ulLoad == kAfter ? "after" : "before";
        std::vector<Col> acol;
        for (const TiaColumn& c : cols)
            acol.push_back(c.col);
        // The SELECT starts without columns and gets them one by one, because an initializer list
        // cannot be made from a vector. Their order is that of the table, and the output rows
        // below have to follow it.
        vrktask* pselect = addTable(addSelect(FORMAT_DSNTIAUL, ulLoad, (strName + ".load").c_str(), {}), "APP", "T");
        for (const Col& c : acol)
            addColumn(pselect, c);
        addCcsid(pselect, 37, 37, 1200);
        addNull(pselect, "\x6F", std::string(1, '\0'), 37);
        addOutput(pselect, UDB_OUT_CURRENT_HOST, nullptr);
        MsgsCapture msgs;
        ASSERT_EQ(vrkrloadProcessSelect(pselect), 0);
        std::string strMsg = msgs.text();
        // The record length is taken from the message, the one place where the fixed-position
        // statement's writer gives it out. The 7 added to the position skips the seven characters
        // up to and including the equals sign.
        size_t ulAt = strMsg.find("(LRECL=");
        ASSERT_NE(ulAt, std::string::npos) << strMsg;
        int iLrecl = std::atoi(strMsg.c_str() + ulAt + 7);

        // The descriptors as the control step makes them for these columns.
        std::vector<UcoreData> apd;
        std::vector<orowColDef> adefIn, adefOut;
        for (const TiaColumn& c : cols) {
            UcoreData pd(vrkucoreDataCreate());
            // The key that picks a converter holds the input type in its upper half and the output
            // type in its lower: NAME, with 0x0807 and 0xEA07, has the key 0x0807EA07.
            pd->ulKey = uint32_t(c.usIn) << 16 | c.usOut;
            pd->sCharSize = c.col.sCharSize;
            EXPECT_EQ(vrkucoreDataSetWorkBuffer(pd.get(), 256), 0);
            if (c.usCcsidIn != 0)
                ucoreConvert(pd.get(), c.usCcsidIn, 37);
            if (c.pzcTemplate != nullptr)
                setTemplate37(pd.get(), c.pzcTemplate);
            if ((c.usOut & 0x0800) != 0) {
                pd->pcharNull = ocharCreateFromFixed("\x6F", 1, 37);
                pd->pcharNotNull = ocharCreateFromFixed("", 1, 37);
                // The bytes that the value fills in the output, which is where an indicator behind
                // it goes. A date is as wide as its template and not as its 4 stored bytes; a
                // varying field takes its full width, so VC gives 2 + 8 = 10 however short the
                // value is. For the remaining types the output is as wide as the stored value.
                int iWidth = c.pzcTemplate != nullptr  ? pd->sTemplateLen
                             : (c.usIn & 0xFF) == 0x03 ? 4
                             : (c.usIn & 0xFF) == 0x08 || (c.usIn & 0xFF) == 0x09
                                 ? 2 + pd->sCharSize * static_cast<int>(c.ulInLength)
                                 : static_cast<int>(c.aRow[0].size());
                // Behind the value, the indicator is at the offset of its width. In front of it,
                // the indicator keeps offset 0 and the value moves up by one.
                if (ulLoad == kAfter)
                    pd->sNullIndPos = static_cast<int16_t>(iWidth);
                else
                    pd->sValuePos = 1;
            }
            orowColDef defIn{};
            defIn.ulType = c.usIn;
            defIn.ulLength = c.ulInLength;
            adefIn.push_back(defIn);
            orowColDef defOut{};
            defOut.ulType = c.usOut;
            defOut.iOffset = -1;
            // The definition holds a bare pointer to the descriptor. It stays good when the owner
            // moves into apd below, since moving the owner does not move what it owns, and apd has
            // to outlive the converters of this pass.
            defOut.pData = pd.get();
            adefOut.push_back(defOut);
            apd.push_back(std::move(pd));
        }
        // The module is taken down and started again, so that nothing an earlier test or the first
        // pass left in it takes part. It is started before the converters are made.
        vrkucoreDestroyModule();
        ASSERT_EQ(vrkucoreInitModule(), 0);
        std::string strRecords;
        for (int iRow = 0; iRow < 3; iRow++) {
            std::vector<int32_t> aiOffset;
            std::vector<uint8_t> record = tiaRecord(cols, iRow, &aiOffset);
            // The places of the slots are entered before the row is created from the definitions.
            // The slots have the same size in each row, so these offsets come out the same three
            // times.
            for (size_t k = 0; k < cols.size(); k++)
                adefIn[k].iOffset = aiOffset[k];
            orow* prowIn = orowCreateFromDef(adefIn.data(), static_cast<int32_t>(adefIn.size()));
            orow* prowOut = orowCreateFromDef(adefOut.data(), static_cast<int32_t>(adefOut.size()));
            // The buffer is filled with a pattern that is not zero, so that bytes the converters
            // fail to write are not mistaken for blank or zero padding.
            std::vector<uint8_t> out(1024, 0xEE);
            EXPECT_EQ(orowSetBuffer(prowIn, record.data(), record.size(), 0), 0);
            EXPECT_EQ(orowSetBuffer(prowOut, out.data(), out.size(), 0), 0);
            uint32_t iRc = 0;
            // The flags hand both rows to the converter object, which releases them when it is
            // destroyed. The tests after this line therefore must not destroy the rows themselves.
            oconvert* pconvert = oconvertCreate(prowIn, prowOut, OCONVERT_F_OWN_ROW_IN | OCONVERT_F_OWN_ROW_OUT, &iRc);
            ASSERT_NE(pconvert, nullptr) << iRc;
            EXPECT_EQ(oconvertConvert(pconvert), 0);
            // Read before oconvertDestroy, which takes the output row along. The distance is what
            // the converters wrote, and it must equal the length the statement's writer worked out
            // by itself from the column descriptors.
            auto ulLen = static_cast<size_t>(prowOut->pcCurrent - prowOut->pcBufferStart);
            EXPECT_EQ(ulLen, static_cast<size_t>(iLrecl)) << "row " << iRow;
            strRecords.append(reinterpret_cast<const char*>(out.data()), ulLen);
            oconvertDestroy(pconvert);
        }
        vrkucoreDestroyModule();
        std::string strData = path((strName + ".data").c_str());
        // A temporary stream, closed at the end of this line, so the records are on disk before
        // the reader opens the file. Binary mode keeps the bytes as they are.
        std::ofstream(strData, std::ios::binary) << strRecords;

        TiaLoadStatement st;
        std::string strError;
        // From here on the reader has the statement, the data file and the record length. A
        // position, width or null clause that does not match the converters shows up as a wrong
        // value in some column.
        ASSERT_TRUE(tiaParseLoad(readFile(path((strName + ".load").c_str())), &st, &strError)) << strError;
        EXPECT_EQ(st.strFamily, "EBCDIC");
        // Asserted and not only expected, because the loops below index the fields and rows by the
        // columns of the table.
        ASSERT_EQ(st.fields.size(), cols.size());
        std::vector<std::vector<std::string>> rows = tiaReadFile(st, strData, iLrecl);
        ASSERT_EQ(rows.size(), 3u);
        for (int iRow = 0; iRow < 3; iRow++)
            for (size_t k = 0; k < cols.size(); k++)
                EXPECT_EQ(rows[iRow][k], cols[k].apzcRead[iRow]) << st.fields[k].strName << " row " << iRow;
    }
}

} // namespace

// Memory that runs out while a statement is written fails the SELECT with
// VRK0666F: a statement cut short would load the wrong columns or table, so it
// is never passed off as generated, nor one whose null text memory left
// unconverted. Each allocation fails in turn, in a child, with the converters
// of the code-page service still to be opened, as in a run's child.
TEST_F(Rload, StatementThatMemoryCutsFailsWithItsMessage)
{
    // Added to the columns of both dialects, and therefore with both widths set: 4 in ulOutSub for
    // the binary field and 11 in iOutLen for the text. The name in lower case must be quoted,
    // which takes the writer through that step too.
    const Col kLower{.pzcName = "qty",
                     .iNumero = 4,
                     .ulOutType = OSYSIBM_INTEGER,
                     .ulOutSub = 4,
                     .iOutLen = 11,
                     .ulInType = OSYSIBM_INTEGER,
                     .ulInSub = 4,
                     .iInLen = 4};
    const Col kAscId{.pzcName = "ORDER_ID",
                     .iNumero = 1,
                     .ulOutType = OSYSIBM_INTEGER,
                     .iOutLen = 11,
                     .ulInType = OSYSIBM_INTEGER,
                     .ulInSub = 4,
                     .iInLen = 4};
    struct Case
    {
        const char* pzcName;
        int32_t iFormat;
        const char* pzcFile;
        std::vector<Col> vcols;
        uint16_t usCcsid;
        std::string strNull;
    };
    // The fixed-position case has its null text and its code page both in 37 and the ASC case in
    // 850, so that each dialect is driven with texts of its own kind.
    const Case cases[] = {
        {"fixed-position", FORMAT_DSNTIAUL, "orders.load", {kOrderId, kName, kAmount, kLower}, 37, "\x6F"},
        {"ASC", FORMAT_ASC, "orders.asc.load", {kAscId, kLower}, 850, "Y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcName);
        vrktask* pselect = addTable(addSelect(c.iFormat, kAfter, c.pzcFile, {}), "app", "ORDERS");
        for (const Col& col : c.vcols)
            addColumn(pselect, col);
        addCcsid(pselect, c.usCcsid, c.usCcsid, 1200);
        addNull(pselect, c.strNull, std::string(1, '\0'), c.usCcsid);
        addOutput(pselect, UDB_OUT_CURRENT_HOST, nullptr);
        addOutputList(pselect, {"orders.out"});
        if (c.iFormat == FORMAT_ASC)
            addText(pselect, TOKEN_PADDING, " ");
        // The request is checked once, with memory in good supply, so that the failures met later
        // come from writing the statement.
        ASSERT_EQ(vrkrloadControlTaskGlobal(pglobal), 0);
        const std::string strFile = path(c.pzcFile);
        // One attempt to write the statement, run in a child for each allocation that is made to
        // fail. It reports a code, the messages and, after a success, the text of the file.
        auto run = [&] {
            FailallocRun result;
            // What follows only prepares the attempt, and its allocations must not be among those
            // that fail. They are suspended here and resumed just before the call under test.
            failallocSuspend();
            // A file left by an earlier attempt would otherwise be read as the result of this one.
            std::filesystem::remove(strFile);
            auto pcapture = std::make_unique<PrintCapture>();
            // The shared code-page service is replaced by a new one that has no converter open.
            // Opening the converters then happens within the counted part, so that its allocations
            // fail in turn as well.
            ocnvftDestroy(gpcnvft);
            gpcnvft = nullptr;
            EXPECT_NE(ocnvftGlobal(), nullptr);
            failallocResume();
            int32_t iRc = vrkrloadProcessSelect(pselect);
            // Closing belongs to the attempt, because text that is still buffered is written then
            // and can fail there. The allocations are disarmed right after, before the results are
            // gathered.
            int32_t iClose = vrkrloadcloseFic();
            failallocDisarm();
            // Below level 8 the run step takes the file as generated.
            uint32_t ulRc = static_cast<uint32_t>(std::max(iRc, iClose));
            result.ulRc = orcLevel(ulRc) >= 8 ? ulRc : 0;
            result.strMessages = pcapture->messages();
            // The text is read when the attempt claims success, since that is when a shortened
            // statement would do harm. After a reported failure the content of the file does not
            // matter.
            if (result.ulRc == 0)
                result.strResult = readFile(strFile);
            return result;
        };
        FailallocTally tally;
        int64_t llAllocations = failallocSweepForked(run, 200, &tally);
        // The sweep must have met at least one allocation. Without this check a sweep that reached
        // nothing would pass the comparisons with zero below.
        ASSERT_GT(llAllocations, 0) << failallocTallyText(tally);
        EXPECT_GT(tally.ulRuns, 0u);
        // Four ways to fail are counted apart: the child crashed, a failure passed in silence, a
        // failure came without its message, or memory was left behind. The text of the first
        // finding is printed with each.
        EXPECT_EQ(tally.ulCrashes, 0u) << tally.strFirst;
        EXPECT_EQ(tally.ulSilent, 0u) << tally.strFirst;
        EXPECT_EQ(tally.ulNoMessage, 0u) << tally.strFirst;
        EXPECT_EQ(tally.ulLeaks, 0u) << tally.strFirst;
        // The SELECT is taken out of the chain of its UNLOAD before it is destroyed. Otherwise
        // TearDown would reach it a second time through the tree, and the check of the next case
        // would still walk through it.
        ochaineRemoveItem(vrktaskGetSubTasks(punload), pselect);
        vrktaskDestroy(pselect);
    }
}
