// Catalog records: kinds by OBID, destroy through the header, chains, sort,
// the type dictionary, fills from catalog rows and dumps.
#include "osysibm.h"
#include "stream_capture.h"

#include "ochaine.h"
#include "ochar.h"
#include "omsgs_fixture.h"
#include "orow.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// The length passed is strlen, so the terminating zero is not part of the string. Each call gives
// a new ochar: a test either stores it in a record field, which goes with the record, or frees it
// with ocharDestroy.
ochar* text(const char* pzc)
{
    return ocharCreateFromFixed(pzc, static_cast<int>(std::strlen(pzc)), 850);
}

// The size comes from iSizeUsed, not from a search for a zero byte. A null field gives "(none)",
// so a comparison fails with a readable text instead of crashing.
std::string str(const ochar* pchar)
{
    return pchar == nullptr ? "(none)" : std::string(ocharGetBuffer(pchar), static_cast<size_t>(pchar->iSizeUsed));
}

// A record takes two steps: osysibmCreate, here without a model record, then osysibmInit. The cast
// is unchecked, so T must be the struct that belongs to sObid. Flag is left at 0, and a test that
// hangs child chains on the record has to set it.
template <typename T>
T* newRecord(int16_t sObid)
{
    auto* p = static_cast<T*>(osysibmCreate(sObid, nullptr));
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(osysibmInit(p), 0);
    return p;
}

// The column's Flag stays 0, so its destroy looks at no child slot. The caller owns the column
// until it is appended to a chain.
SYSCOLUMNS* newColumn(const char* pzcName, int16_t sColno)
{
    auto* p = newRecord<SYSCOLUMNS>(OSYSIBM_OBID_SYSCOLUMNS);
    p->NAME = text(pzcName);
    p->COLNO = sColno;
    return p;
}

// A table record owning a column chain of the given columns.
SYSTABLES* newTable(const char* pzcName, std::initializer_list<int16_t> colnos)
{
    auto* ptable = newRecord<SYSTABLES>(OSYSIBM_OBID_SYSTABLES);
    // Flag is the number of child chain slots that the destroy visits. Left at 0, the column chain
    // below would stay behind when the table goes.
    ptable->header.Flag = 5;
    ptable->NAME = text(pzcName);
    ptable->COLUMNS_CHILD = osysibmCreateChaine(OSYSIBM_OBID_SYSCOLUMNS);
    for (int16_t sColno : colnos) {
        SYSCOLUMNS* pcolumn = newColumn(("C" + std::to_string(sColno)).c_str(), sColno);
        // The back pointer only names the parent; the chain is what ties the column's lifetime to
        // the table.
        pcolumn->header.pOwner = ptable;
        ochaineAppend(ptable->COLUMNS_CHILD, pcolumn);
    }
    return ptable;
}

// The lines of the text that contain the needle, in order.
std::vector<std::string> linesWith(const std::string& sText, const std::string& sNeedle)
{
    std::vector<std::string> lines;
    size_t ulStart = 0;
    while (ulStart < sText.size()) {
        size_t ulEnd = sText.find('\n', ulStart);
        // A last line without a line feed ends at the end of the text. For "a\nb" the first round
        // takes [0,1) and starts again at 2; the second finds no line feed, takes [2,3) and moves
        // the start to 4, which ends the loop. A final line feed adds no empty line.
        ulEnd = ulEnd == std::string::npos ? sText.size() : ulEnd;
        std::string sLine = sText.substr(ulStart, ulEnd - ulStart);
        if (sLine.find(sNeedle) != std::string::npos)
            lines.push_back(sLine);
        ulStart = ulEnd + 1;
    }
    return lines;
}

} // namespace

// ---------------------------------------------------------------------------
// Records

using OsysibmDebug = OmsgsTest;

// Destroying a chain destroys its records by their Obid. With Obid 0 no procedure is found, which
// leaves one trace line and the record untouched, so the record remains the caller's to free.
TEST_F(OsysibmDebug, LoaderRecordsOutliveTheirChain)
{
    char acSelection[] = "$SSIBMD ";
    ASSERT_EQ(omsgsInitTraceSelection(acSelection), 0);
    std::string sPrint = openPrintOutput();

    // The loaders leave Obid and Flag at 0: the chain goes, the record stays.
    ochaine* pchaine = osysibmCreateChaine(OSYSIBM_OBID_SYSTABLES);
    // calloc stands in for osysibmCreate here because the latter would stamp the Obid, and the
    // test needs it to be 0.
    auto* ptable = static_cast<SYSTABLES*>(std::calloc(1, sizeof(SYSTABLES)));
    ptable->NAME = text("EMPLOYEE");
    ochaineAppend(pchaine, ptable);
    ochaineDestroy(pchaine);
    // Reading NAME after the chain is gone shows that neither the record nor its string was
    // released with it.
    EXPECT_EQ(str(ptable->NAME), "EMPLOYEE");
    EXPECT_EQ(linesWith(readFile(sPrint), "Obid non trouve dans la table de conversion").size(), 1u);

    // Once the kind is set, the same destroy finds its procedure and releases the record and its
    // name.
    ptable->header.Obid = OSYSIBM_OBID_SYSTABLES;
    osysibmDestroy(ptable);
}

TEST_F(OsysibmDebug, RecordOfAKindReleasesItsChildrenFirst)
{
    char acSelection[] = "$SSIBMD ";
    ASSERT_EQ(omsgsInitTraceSelection(acSelection), 0);
    std::string sPrint = openPrintOutput();

    SYSTABLES* ptable = newTable("T1", {1, 2});
    // newTable sets 5; with 1 the destroy visits the first slot only, which is the one holding the
    // column chain. That keeps the trace down to one child line.
    ptable->header.Flag = 1;
    ptable->CREATOR = text("ME");
    ptable->PACKED_DESC = text("desc");
    osysibmDestroy(ptable);

    std::string sText = readFile(sPrint);
    std::vector<std::string> lines = linesWith(sText, "\t");
    // The trace prints kinds in hexadecimal, so 13 is 0x13, the table, and 14 is 0x14, a column.
    // The four lines are the table's child count, the visit to its one slot, and one count of 0
    // for each of the two columns. A wrong count stops the test here, before lines[3] is read.
    ASSERT_EQ(lines.size(), 4u) << sText;
    EXPECT_NE(lines[0].find("\tNb d'enfant de Table 13: 1"), std::string::npos);
    EXPECT_NE(lines[1].find("\tDestroy child table: 13 "), std::string::npos);
    EXPECT_NE(lines[2].find("\tNb d'enfant de Table 14: 0"), std::string::npos);
    EXPECT_NE(lines[3].find("\tNb d'enfant de Table 14: 0"), std::string::npos);
}

TEST_F(OsysibmDebug, CopyRecordsTraceTheirDestroyAndFill)
{
    char acSelection[] = "$SSIBMD ";
    ASSERT_EQ(omsgsInitTraceSelection(acSelection), 0);
    std::string sPrint = openPrintOutput();
    SYSCOPY* pcopy = newRecord<SYSCOPY>(OSYSIBM_OBID_SYSCOPY);
    pcopy->DSNAME = text("BACKUP.COPY");
    osysibmDestroy(pcopy);
    std::string sText = readFile(sPrint);
    // The procedure name is padded to 40 characters: 21 of its own and 19 blanks. The leading line
    // feed ties the match to the start of a line, and the arrow tells entry from exit.
    size_t ulIn = sText.find("\n" + std::string("_sysibmDestroySyscopy") + std::string(19, ' ') + " -->\n");
    size_t ulOut = sText.find("\n" + std::string("_sysibmDestroySyscopy") + std::string(19, ' ') + " <--\n");
    EXPECT_NE(ulIn, std::string::npos) << sText;
    EXPECT_NE(ulOut, std::string::npos) << sText;
    EXPECT_LT(ulIn, ulOut);
}

TEST(Osysibm, EveryKindHasItsHeaderAndChildSlots)
{
    struct Case
    {
        int16_t sObid;
        int16_t sChildren;
    };
    // Each row pairs a kind with the number of child chains it can own, for example 5 for a table
    // (0x13) and 1 for a column (0x14).
    const Case cases[] = {
        {0x11, 2}, {0x12, 0}, {0x13, 5}, {0x14, 1}, {0x15, 0}, {0x16, 2}, {0x17, 2}, {0x19, 0}, {0x1A, 0}, {0x1B, 0},
        {0x1E, 3}, {0x1F, 0}, {0x26, 0}, {0x27, 0}, {0x28, 1}, {0x29, 0}, {0x2A, 0}, {0x2E, 0}, {0xD1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sObid);
        auto* pheader = newRecord<osysibmHeader>(c.sObid);
        pheader->Flag = c.sChildren;
        // The child links lie directly behind the header as an array of chain pointers, in each
        // kind that has them. This lets the destroy handle them without knowing the struct, so a
        // new field must not be put between the header and the links.
        auto** ppchaine = reinterpret_cast<ochaine**>(pheader + 1);
        for (int i = 0; i < c.sChildren; ++i) {
            // The slots get column chains whatever the parent's kind is. The destroy picks the
            // procedure from each child's own Obid, not from the slot it hangs in.
            ppchaine[i] = osysibmCreateChaine(OSYSIBM_OBID_SYSCOLUMNS);
            ochaineAppend(ppchaine[i], newColumn("C", 1));
        }
        osysibmDestroy(pheader); // the sanitizer build sees what is left
    }
}

TEST(Osysibm, CreateInitAndCreateFromFollowTheSizeTable)
{
    struct Case
    {
        int16_t sObid;
        bool boSized;
    };
    // Having a destroy procedure does not mean having a size: 0x151 can be destroyed but not
    // created. The other refused values are entries of size 0, gaps and numbers outside the table,
    // including a negative one.
    const Case cases[] = {
        {0x11, true},  {0x2E, true},  {0xD1, true},   {0x2A, true},  {0x151, false}, // a destroy procedure but no size
        {0x18, false}, {0x1C, false}, {0x20, false},  {0x2D, false},                 // entries of size 0
        {0x10, false}, {0x2F, false}, {0x100, false}, {-1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sObid);
        void* precord = osysibmCreate(c.sObid, nullptr);
        EXPECT_EQ(precord != nullptr, c.boSized);
        // A bare header is enough for the refused kinds: both calls read the Obid and return
        // before they touch anything behind it. For a sized kind osysibmInit would write past this
        // local, so that branch uses the created record.
        osysibmHeader header{};
        header.Obid = c.sObid;
        if (!c.boSized) {
            EXPECT_EQ(osysibmInit(&header), 12);
            EXPECT_EQ(osysibmCreateFrom(&header), nullptr);
            continue;
        }
        EXPECT_EQ(osysibmInit(precord), 0);
        osysibmDestroy(precord);
    }

    int iOwner = 0;
    SYSTABLES* ptable = newTable("T", {});
    ptable->header.pOwner = &iOwner;
    // The link to itself is a marker. If a new record took over the chain links of its model,
    // ItemNext would not be null below.
    ptable->header.ItemNext = ptable;
    void* pmodel = ptable;
    // The model is passed as the address of a pointer to the record. The kind comes from the
    // argument, a column although the model is a table, while owner and Flag are taken from the
    // model and the chain links start out null.
    auto* pcolumn = static_cast<osysibmHeader*>(osysibmCreate(OSYSIBM_OBID_SYSCOLUMNS, &pmodel));
    EXPECT_EQ(pcolumn->Obid, OSYSIBM_OBID_SYSCOLUMNS);
    EXPECT_EQ(pcolumn->pOwner, &iOwner);
    EXPECT_EQ(pcolumn->Flag, 5);
    EXPECT_EQ(pcolumn->ItemNext, nullptr);
    // The 5 inherited from the table is too many for a column, which has one child slot. The
    // destroy goes by Flag and would take the fields behind that slot for chains.
    pcolumn->Flag = 1;
    EXPECT_EQ(osysibmInit(pcolumn), 0);
    osysibmDestroy(pcolumn);

    // Here the kind is read from the source record itself. The owner is carried over, the links
    // are not, so the new record belongs to no chain.
    auto* pcopy = static_cast<SYSTABLES*>(osysibmCreateFrom(ptable));
    EXPECT_EQ(pcopy->header.Obid, OSYSIBM_OBID_SYSTABLES);
    EXPECT_EQ(pcopy->header.pOwner, &iOwner);
    EXPECT_EQ(pcopy->header.ItemNext, nullptr);
    EXPECT_EQ(pcopy->header.ItemPrev, nullptr);
    EXPECT_EQ(osysibmInit(pcopy), 0);
    osysibmDestroy(pcopy);
    // The marker is taken off again before the table is destroyed.
    ptable->header.ItemNext = nullptr;
    osysibmDestroy(ptable);
}

TEST(Osysibm, ColumnChainSortsByColno)
{
    SYSTABLES* ptable = newTable("T", {2, 0, 1});
    EXPECT_EQ(osysibmGetObidFromOccurs(ptable->COLUMNS_CHILD), OSYSIBM_OBID_SYSCOLUMNS);
    // The comparison function gets the addresses of two record pointers, as with qsort over an
    // array of pointers, which is why the direct calls below pass &pA and &pB.
    ASSERT_EQ(ochaineSort(ptable->COLUMNS_CHILD, osysibmSortSyscolumns), 0);
    std::vector<int16_t> colnos;
    for (auto* p = static_cast<SYSCOLUMNS*>(ptable->COLUMNS_CHILD->pitemTop); p != nullptr;
         p = static_cast<SYSCOLUMNS*>(p->header.ItemNext))
        colnos.push_back(p->COLNO);
    EXPECT_EQ(colnos, (std::vector<int16_t>{0, 1, 2}));

    SYSCOLUMNS* pA = newColumn("A", 7);
    SYSCOLUMNS* pB = newColumn("B", 7);
    // Equal column numbers compare as 0 even though the names differ. The number is compared as
    // signed: -3 sorts before 7, giving 1 in one direction and -1 in the other.
    EXPECT_EQ(osysibmSortSyscolumns(&pA, &pB), 0);
    pB->COLNO = -3;
    EXPECT_EQ(osysibmSortSyscolumns(&pA, &pB), 1);
    EXPECT_EQ(osysibmSortSyscolumns(&pB, &pA), -1);
    // These two columns were never put in a chain, so the table's destroy does not reach them.
    osysibmDestroy(pA);
    osysibmDestroy(pB);
    osysibmDestroy(ptable);
}

TEST(OsysibmDeath, ChainWithoutRecordKind)
{
    // The pattern is the text of the failed assertion. The statement runs in a child process, so
    // the tests after it go on.
    EXPECT_DEATH(osysibmGetObidFromOccurs(nullptr), "pchaine != NULL");
}

// ---------------------------------------------------------------------------
// Data types

TEST(OsysibmType, CatalogTypeTextsGiveTheirIds)
{
    // The look-up by text needs the dictionary. A repeated build also returns 0, so each test that
    // needs it can ask for it and still run alone or in any order.
    EXPECT_EQ(osysibmCreateDictType(), 0);
    struct Case
    {
        const char* pzcColType;
        int32_t iId;
    };
    // The key is eight bytes, padded with blanks or cut. "LONGVAR" and "LONGVAR " therefore meet,
    // and "SMALLINTEGER" is cut to "SMALLINT" and found. "TIMESTAMP" becomes "TIMESTAM", which is
    // not "TIMESTMP", and gives 0. Case and leading blanks count.
    const Case cases[] = {
        {"TIMESTMP", 12}, {"LONGVAR", 9},  {"LONGVAR ", 9},  {"REAL", 5},      {"FLOAT   ", 5},     {"DISTINCT", 47},
        {"INTEGER", 2},   {"BIGINT  ", 6}, {"VARGRAPH", 14}, {"LONGVARG", 15}, {"SMALLINTEGER", 1}, {"TIMESTAMP", 0},
        {"INT", 0},       {"integer", 0},  {"", 0},          {" INTEGER", 0},
    };
    for (const Case& c : cases) {
        ochar* pchar = text(c.pzcColType);
        EXPECT_EQ(osysibmGetId(pchar), c.iId) << c.pzcColType;
        ocharDestroy(pchar);
    }
    // Every row is reachable by its own text.
    int iRows = 0;
    // A null type name ends the table. The row count below has to be changed together with the
    // table when a type is added.
    for (const osysibmSqlId* prow = aSqlId; prow->pzcTypeName != nullptr; ++prow, ++iRows) {
        ochar* pchar = text(prow->acColType);
        EXPECT_EQ(osysibmGetId(pchar), prow->iId) << prow->acColType;
        ocharDestroy(pchar);
    }
    EXPECT_EQ(iRows, 21);
}

TEST(OsysibmType, IdsGiveTheirNamesAndTexts)
{
    struct Case
    {
        int32_t iId;
        const char* pzcTypeName;
        const char* pzcColType;
    };
    // The way back is not one to one: REAL and FLOAT share id 5, which gives FLOAT. An id without
    // a row, such as 0, 20 or -1, gives "UNKNOWN" and eight blanks, never a null pointer.
    const Case cases[] = {
        {1, "SMALLINT", "SMALLINT"},    {5, "FLOAT", "FLOAT   "},      {6, "BIGINTEGER", "BIGINT  "},
        {9, "LONGVARCHAR", "LONGVAR "}, {12, "TIMESTAMP", "TIMESTMP"}, {15, "LONGVARGRAPHIC", "LONGVARG"},
        {19, "ROWID", "ROWID   "},      {47, "DISTINCT", "DISTINCT"},  {0, "UNKNOWN", "        "},
        {20, "UNKNOWN", "        "},    {-1, "UNKNOWN", "        "},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(osysibmGetTypeStr(c.iId), c.pzcTypeName) << c.iId;
        EXPECT_STREQ(osysibmGetDb2TypeStr(c.iId), c.pzcColType) << c.iId;
    }
}

TEST(OsysibmType, SqldaCodesByNullIndicator)
{
    EXPECT_EQ(osysibmCreateDictType(), 0);
    struct Case
    {
        const char* pzcColType;
        char cNull;
        int16_t sSqlType;
    };
    // The nullable code is the plain one plus 1: 508 and 509, 480 and 481. A type without a code
    // stays at -1 even with 'Y', it does not become 0. Unlike osysibmGetId, this look-up does not
    // pad, so "DOUBLE" without its two blanks is not found.
    const Case cases[] = {
        {"DOUBLE  ", 'N', 508}, {"DOUBLE  ", 'y', 509}, {"REAL    ", 'n', 480}, {"FLOAT   ", 'Y', 481},
        {"SMALLINT", 'N', 500}, {"LONGVARG", 'Y', 473}, {"BLOB    ", 'N', -1},  {"DISTINCT", 'Y', -1},
        {"DOUBLE", 'N', -1},    {"XYZ     ", 'N', -1},
    };
    for (const Case& c : cases) {
        ochar* pchar = text(c.pzcColType);
        EXPECT_EQ(osysibmGetSqlId(pchar, c.cNull), c.sSqlType) << c.pzcColType << c.cNull;
        ocharDestroy(pchar);
    }
}

TEST(OsysibmType, CliSqlTypesGiveIdsAndForBitData)
{
    struct Case
    {
        int16_t sSqlType;
        int32_t iId;
        int32_t iFlag; // the flag afterwards, from 7
    };
    // Codes 1 and -2 both give id 7, so the flag alone tells character data from bit data. Only
    // -2, -3 and -4 write it, and they write 1; the other codes, including the unknown ones that
    // give -1, leave the caller's value as it was.
    const Case cases[] = {
        {1, 7, 7},    {3, 3, 7},    {4, 2, 7},    {5, 1, 7},     {6, 5, 7},     {7, 5, 7},    {8, 4, 7},
        {10, 11, 7},  {92, 11, 7},  {11, 12, 7},  {93, 12, 7},   {12, 8, 7},    {91, 10, 7},  {-1, 9, 7},
        {-2, 7, 1},   {-3, 8, 1},   {-4, 9, 1},   {-5, 6, 7},    {-10, 8, 7},   {-95, 13, 7}, {-96, 14, 7},
        {-97, 15, 7}, {-98, 16, 7}, {-99, 17, 7}, {-350, 18, 7}, {0, -1, 7},    {2, -1, 7},   {9, -1, 7},
        {-6, -1, 7},  {-7, -1, 7},  {-8, -1, 7},  {-9, -1, 7},   {9999, -1, 7},
    };
    for (const Case& c : cases) {
        // Starting from 7 for each case makes an untouched flag differ from one set to 0 or 1.
        int32_t iFlag = 7;
        EXPECT_EQ(osysibmSql2Internal(c.sSqlType, &iFlag), c.iId) << c.sSqlType;
        EXPECT_EQ(iFlag, c.iFlag) << c.sSqlType;
    }
}

TEST_F(OsysibmDebug, SecondDictionaryBuildKeepsTheFirst)
{
    // The first build comes before the trace is switched on, so a build line in the output could
    // only come from the second call.
    EXPECT_EQ(osysibmCreateDictType(), 0);
    char acSelection[] = "$SSIBMD ";
    ASSERT_EQ(omsgsInitTraceSelection(acSelection), 0);
    std::string sPrint = openPrintOutput();
    EXPECT_EQ(osysibmCreateDictType(), 0);
    EXPECT_EQ(linesWith(readFile(sPrint), "Ad pdictType").size(), 0u);
    // The look-up still works after the second call, so the first dictionary was neither emptied
    // nor replaced by an empty one.
    ochar* pchar = text("DATE");
    EXPECT_EQ(osysibmGetId(pchar), 10);
    ocharDestroy(pchar);
}

TEST(OsysibmDeath, TypeLookUpsCheckTheirArguments)
{
    EXPECT_EQ(osysibmCreateDictType(), 0);
    ochar* pchar = text("DOUBLE  ");
    // Parentheses and bars are escaped because the pattern is a regular expression and the
    // assertion text contains them literally. The lower-case 'n' is left out, since a match on
    // part of the message is enough.
    EXPECT_DEATH(osysibmGetSqlId(pchar, 'X'), "\\(cNull == 'Y'\\)\\|\\|\\(cNull == 'y'\\)\\|\\| \\(cNull == 'N'\\)");
    EXPECT_DEATH(osysibmGetId(nullptr), "pcharColType != NULL");
    ocharDestroy(pchar);
}

TEST(OsysibmType, UserTypeAndDatabaseDictionariesComeAndGo)
{
    // This relies on no earlier test in the process having left the dictionary in place. The life
    // cycle is strict: a look-up before the init or after the destroy aborts, and a second init
    // returns 4 and keeps what is there.
    EXPECT_DEATH(osysibmGetSysDatatypes(1), "pdictDatatypes != NULL");
    EXPECT_EQ(osysibmInitDictDatatypes(), 0);
    EXPECT_EQ(osysibmInitDictDatatypes(), 4);
    // A key that is not in an existing dictionary gives null; only the absence of the dictionary
    // itself aborts.
    EXPECT_EQ(osysibmGetSysDatatypes(1), nullptr);
    osysibmDestroyDictDatatypes();
    EXPECT_DEATH(osysibmGetSysDatatypes(1), "pdictDatatypes != NULL");

    ochar* pcharDb = text("SAMPLE");
    EXPECT_DEATH(osysibmGetSysDatabase(pcharDb), "pstrdictDatabase != NULL");
    EXPECT_EQ(osysibmInitDictDatabase(), 0);
    EXPECT_EQ(osysibmInitDictDatabase(), 4);
    EXPECT_EQ(osysibmGetSysDatabase(pcharDb), nullptr);
    // The null name is tried while the dictionary exists, so the argument check is the only
    // assertion that can fail.
    EXPECT_DEATH(osysibmGetSysDatabase(nullptr), "pcharDb != NULL");
    osysibmDestroyDictDatabase();
    EXPECT_DEATH(osysibmGetSysDatabase(pcharDb), "pstrdictDatabase != NULL");
    ocharDestroy(pcharDb);
}

// ---------------------------------------------------------------------------
// Fills from catalog rows

namespace {

// A row over a buffer of the test's own: one column per byte string.
class CatalogRow
{
public:
    // Each column starts as 64 zero bytes, which every fill accepts: a varying string of length 0,
    // a number 0, a null link. A test then sets only the columns it cares about.
    explicit CatalogRow(int32_t iColumns) : columns_(static_cast<size_t>(iColumns), std::string(64, '\0')) {}
    ~CatalogRow() { orowDestroy(prow_); }

    CatalogRow& set(int32_t iColumn, std::string sBytes, uint16_t usCcsid = 850)
    {
        // The column takes exactly the length of the given bytes, not the 64 it had. The refusal
        // cases depend on this to make a column too short.
        columns_[static_cast<size_t>(iColumn)] = std::move(sBytes);
        ccsids_[iColumn] = usCcsid;
        return *this;
    }
    static std::string varchar(const std::string& s)
    {
        // A varying column starts with its length in two bytes, high byte first: "SALARY" becomes
        // 00 06 and then the six letters.
        return std::string{static_cast<char>(s.size() >> 8), static_cast<char>(s.size() & 0xFF)} + s;
    }
    static std::string be16(int16_t s) { return {static_cast<char>(s >> 8), static_cast<char>(s)}; }
    // Catalog integers are big-endian whatever the host is. 70000 is 0x00011170 and is written as
    // 00 01 11 70; -2 becomes FF FF FF FE.
    static std::string be32(int32_t l) { return be16(static_cast<int16_t>(l >> 16)) + be16(static_cast<int16_t>(l)); }

    // Each call builds the row anew and destroys the one before, so a pointer from an earlier call
    // is no longer valid. The CatalogRow owns the result.
    orow* row()
    {
        orowDestroy(prow_);
        prow_ = orowCreate(static_cast<int32_t>(columns_.size()));
        for (size_t i = 0; i < columns_.size(); ++i) {
            orowColDef def{};
            def.ulLength = static_cast<uint32_t>(columns_[i].size());
            auto it = ccsids_.find(static_cast<int32_t>(i));
            def.usCCSID = it == ccsids_.end() ? 850 : it->second;
            EXPECT_EQ(orowAddColumn(prow_, &def), 0);
            // The row points into the strings held here and copies nothing. A later set() or the
            // end of the CatalogRow leaves these pointers dangling, so row() has to be called
            // again after a change.
            orowGetColDef(prow_)[i].pcPos = reinterpret_cast<unsigned char*>(columns_[i].data());
        }
        return prow_;
    }

private:
    std::vector<std::string> columns_;
    std::map<int32_t, uint16_t> ccsids_;
    orow* prow_ = nullptr;
};

} // namespace

TEST(OsysibmFill, ColumnRecordFromItsCatalogRow)
{
    CatalogRow row(38);
    ochaine* pchaineFields = osysibmCreateChaine(OSYSIBM_OBID_SYSFIELDS);
    std::string sLink(sizeof(void*), '\0');
    // A child link travels in the row as the raw bytes of a pointer in host order, unlike the
    // integers. The same holds for the double below.
    std::memcpy(sLink.data(), &pchaineFields, sizeof(void*));
    double dCard = 1234.5;
    std::string sCard(8, '\0');
    std::memcpy(sCard.data(), &dCard, 8);
    row.set(2, sLink)
        .set(3, CatalogRow::varchar("SALARY"))
        .set(4, CatalogRow::varchar("EMPLOYEE"))
        .set(5, "DB2INST1")
        .set(6, CatalogRow::be16(11))
        .set(7, "DECIMAL ")
        .set(8, CatalogRow::be16(9))
        .set(9, CatalogRow::be16(2))
        .set(10, "Y")
        .set(11, CatalogRow::be32(-2))
        .set(17, "Y")
        .set(18, CatalogRow::be16(-1))
        .set(22, "2005-11-28")
        .set(23, CatalogRow::varchar("'0.00'"), 1208)
        .set(24, sCard)
        .set(26, CatalogRow::be32(70000))
        .set(33, CatalogRow::be16(77))
        .set(35, "ABCDEFGHIJ")
        .set(37, "P");
    auto* pcolumn = static_cast<SYSCOLUMNS*>(std::calloc(1, sizeof(SYSCOLUMNS)));
    // The owner is set to a value that cannot be right, to show that the fill clears it.
    pcolumn->header.pOwner = pcolumn;
    ASSERT_EQ(osysibmPutSyscolumns(row.row(), pcolumn), 0);

    EXPECT_EQ(pcolumn->header.pOwner, nullptr);
    EXPECT_EQ(pcolumn->header.Obid, OSYSIBM_OBID_SYSCOLUMNS);
    EXPECT_EQ(pcolumn->header.Flag, 1);
    EXPECT_EQ(pcolumn->FIELDS_CHILD, pchaineFields);
    EXPECT_EQ(str(pcolumn->NAME), "SALARY");
    EXPECT_EQ(str(pcolumn->TBNAME), "EMPLOYEE");
    EXPECT_EQ(str(pcolumn->TBCREATOR), "DB2INST1");
    EXPECT_EQ(pcolumn->COLNO, 11);
    EXPECT_EQ(str(pcolumn->COLTYPE), "DECIMAL ");
    // TYPEID is not a column of the row: the fill derives it from the text in COLTYPE.
    EXPECT_EQ(pcolumn->TYPEID, OSYSIBM_DECIMAL);
    EXPECT_EQ(pcolumn->LENGTH, 9);
    EXPECT_EQ(pcolumn->SCALE, 2);
    EXPECT_EQ(pcolumn->NULLS, 'Y');
    EXPECT_EQ(pcolumn->COLCARD, -2);
    EXPECT_EQ(pcolumn->DEFAULT, 'Y');
    EXPECT_EQ(pcolumn->KEYSEQ, -1);
    EXPECT_EQ(str(pcolumn->STATSTIME), "2005-11-28");
    EXPECT_EQ(str(pcolumn->DEFAULTVALUE), "'0.00'");
    // The string keeps the CCSID of its own column, here 1208 while the others have 850.
    EXPECT_EQ(pcolumn->DEFAULTVALUE->usCCSID, 1208);
    EXPECT_EQ(pcolumn->COLCARDF, 1234.5);
    EXPECT_EQ(pcolumn->LENGTH2, 70000);
    EXPECT_EQ(pcolumn->sReserved1, 77);
    EXPECT_EQ(str(pcolumn->pcharReserved1), "ABCDEFGHIJ");
    EXPECT_EQ(pcolumn->HIDDEN, 'P');
    EXPECT_EQ(str(pcolumn->REMARKS), ""); // a varying column of length 0
    osysibmDestroy(pcolumn);              // releases the child chain too
}

TEST(OsysibmFill, TableCardinalityKeepsItsSign)
{
    // The last column read for a table is 58, so the row needs 59.
    CatalogRow row(59);
    // Columns 2 to 6 are the child links, then three floats and CLUSTERRID.
    row.set(10, CatalogRow::be32(-5)).set(11, CatalogRow::be32(-5)).set(14, CatalogRow::varchar("ORG"));
    SYSTABLES* ptable = newRecord<SYSTABLES>(OSYSIBM_OBID_SYSTABLES);
    ASSERT_EQ(osysibmPutSystables(row.row(), ptable), 0);
    EXPECT_EQ(ptable->CLUSTERRID, -5);
    EXPECT_EQ(ptable->CARD, -5);
    EXPECT_EQ(str(ptable->NAME), "ORG");
    EXPECT_EQ(ptable->header.Flag, 5);
    EXPECT_EQ(ptable->TID, 0); // not a column of the row
    osysibmDestroy(ptable);
}

TEST(OsysibmFill, EveryKindReadsItsColumnRange)
{
    struct Case
    {
        std::function<int(orow*, void*)> procPut;
        int16_t sObid;
        int16_t sFlag;
        int32_t iLast;
    };
// The fills take different record types. The lambda gives them one signature, so that they fit in
// one table; the cast is right only if T is the struct the function expects.
#define PUT(f, T) [](orow* prow, void* p) { return f(prow, static_cast<T*>(p)); }
    // sFlag equals the number of child slots of the kind, since the fill sets the count that the
    // destroy goes by. iLast is the highest column index the fill needs.
    const Case cases[] = {
        {PUT(osysibmPutSystablespace, SYSTABLESPACE), 0x11, 2, 44},
        {PUT(osysibmPutSystablepart, Systablepart), 0x12, 0, 41},
        {PUT(osysibmPutSystables, SYSTABLES), 0x13, 5, 58},
        {PUT(osysibmPutSyscolumns, SYSCOLUMNS), 0x14, 1, 37},
        {PUT(osysibmPutSysfields, Sysfields), 0x15, 0, 14},
        {PUT(osysibmPutSysrels, Sysrels), 0x16, 2, 17},
        {PUT(osysibmPutSysindexes, SYSINDEXES), 0x17, 2, 49},
        {PUT(osysibmPutSysforeignkeys, Sysforeignkeys), 0x19, 0, 8},
        {PUT(osysibmPutSysindexpart, Sysindexpart), 0x1A, 0, 36},
        {PUT(osysibmPutSyskeys, Syskeys), 0x1B, 0, 8},
        {PUT(osysibmPutSysvtree, Sysvtree), 0x1E, 3, 10},
        {PUT(osysibmPutSysvltree, Sysvltree), 0x1F, 0, 3},
        {PUT(osysibmPutSysviews, Sysviews), 0x26, 0, 16},
        {PUT(osysibmPutSysviewdep, Sysviewdep), 0x27, 0, 9},
        {PUT(osysibmPutSysstogroup, Sysstogroup), 0x28, 1, 13},
        {PUT(osysibmPutSysvolumes, Sysvolumes), 0x29, 0, 5},
        {PUT(osysibmPutSyscopy, SYSCOPY), 0x2E, 0, 28},
        {PUT(osysibmPutSyslgrnx, Syslgrnx), 0xD1, 0, 11},
        {PUT(osysibmPutSysdatatypes, Sysdatatypes), 0x151, 0, 17},
    };
#undef PUT
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sObid);
        // Sysdatatypes has no size entry: its records are the caller's memory.
        std::vector<char> storage(1024, 0);
        // A row of iLast columns ends one short and is refused with 12. For 0x1F, whose last index
        // is 3, three columns fail and four succeed.
        CatalogRow rowShort(c.iLast);
        EXPECT_EQ(c.procPut(rowShort.row(), storage.data()), 12);

        CatalogRow row(c.iLast + 1);
        auto* pheader = reinterpret_cast<osysibmHeader*>(storage.data());
        ASSERT_EQ(c.procPut(row.row(), pheader), 0);
        EXPECT_EQ(pheader->Obid, c.sObid);
        EXPECT_EQ(pheader->Flag, c.sFlag);
        // The destroy frees the record itself, which it cannot do with memory inside a vector. The
        // bytes move to a malloc block that then owns the strings; the vector gives up its own
        // copy without releasing them.
        void* precord = std::malloc(storage.size());
        std::memcpy(precord, storage.data(), storage.size());
        osysibmDestroy(precord);
    }
}

TEST(OsysibmFill, ColumnsThatCannotHoldTheirFieldAreRefused)
{
    struct Case
    {
        const char* pzcWhat;
        int32_t iColumn;
        std::string sBytes;
    };
    // Each case spoils one column and leaves the rest at acceptable zeros, so the 12 can only come
    // from that column. In the first, the prefix says 9 but only 6 bytes follow. The sizes are
    // given explicitly where the bytes contain a zero, which would otherwise end the string early.
    const Case cases[] = {
        {"length past the column", 3,
         std::string("\x00\x09"
                     "SALARY",
                     8)},
        {"negative length", 3, std::string("\xFF\xFF", 2)},
        {"no length", 4, std::string("\x00", 1)},
        {"short fixed column", 5, "DB2"},
        {"short integer column", 6, "\x01"},
        {"empty flag column", 10, ""},
        {"short float column", 24, "1234"},
        {"narrow link that is not zero", 2, "\x01\x02\x03\x04"},
    };
    for (const Case& c : cases) {
        CatalogRow row(38);
        row.set(c.iColumn, c.sBytes);
        SYSCOLUMNS* pcolumn = newRecord<SYSCOLUMNS>(OSYSIBM_OBID_SYSCOLUMNS);
        EXPECT_EQ(osysibmPutSyscolumns(row.row(), pcolumn), 12) << c.pzcWhat;
        // A refused fill may have set some fields already; the record must still be one that the
        // destroy can release.
        osysibmDestroy(pcolumn);
    }
    CatalogRow row(38);
    // A link column of four bytes cannot hold an eight-byte pointer. Zeros are accepted as null,
    // while the case above with other bytes is refused, because a cut pointer must not be
    // followed.
    row.set(2, std::string(4, '\0')); // a narrow link of zeros says "no chain"
    SYSCOLUMNS* pcolumn = newRecord<SYSCOLUMNS>(OSYSIBM_OBID_SYSCOLUMNS);
    EXPECT_EQ(osysibmPutSyscolumns(row.row(), pcolumn), 0);
    EXPECT_EQ(pcolumn->FIELDS_CHILD, nullptr);
    EXPECT_EQ(pcolumn->TYPEID, 0); // eight zero bytes are no type
    osysibmDestroy(pcolumn);
}

// ---------------------------------------------------------------------------
// Dumps

namespace {

std::string dumpToString(const std::function<void(FILE*)>& procDump)
{
    return captureStream([&](FILE* pfile) { procDump(pfile); });
}

} // namespace

TEST(OsysibmDump, ChainDumpsEachRecordThenItsChildren)
{
    ochaine* pchaine = osysibmCreateChaine(OSYSIBM_OBID_SYSTABLES);
    SYSTABLES* ptable = newTable("EMPLOYEE", {3});
    ptable->CARD = -7;
    ptable->TYPE = 'T';
    ochaineAppend(pchaine, ptable);
    std::string s = dumpToString([&](FILE* pfile) { osysibmDump(pfile, pchaine); });

    // The positions check the order: the table's block closes before the first column's block
    // opens, so children follow their parent and are not nested in it.
    size_t ulTable = s.find("  **** Bloc SYSTABLES 0x");
    size_t ulTableEnd = s.find("  **** FIN BLOC SYSTABLES ****\n");
    size_t ulColumn = s.find("  **** Bloc SYSCOLUMNS 0x");
    size_t ulColumnEnd = s.find("  **** FIN BLOC SYSCOLUMNS ****\n");
    ASSERT_NE(ulTable, std::string::npos) << s;
    EXPECT_LT(ulTable, ulTableEnd);
    EXPECT_LT(ulTableEnd, ulColumn);
    EXPECT_LT(ulColumn, ulColumnEnd);
    EXPECT_NE(s.find("      **** HEADER START ****: "), std::string::npos);
    // The Obid is printed in hexadecimal without a prefix; the Flag of 5 comes from newTable.
    EXPECT_NE(s.find("\tObid     : 13\n\tFlag     : 5\n      **** HEADER END   ****\n"), std::string::npos);
    EXPECT_NE(s.find("\tCARD            : -7\n"), std::string::npos);
    EXPECT_NE(s.find("\tTYPE            : T\n"), std::string::npos);
    // An empty child link prints as 0 and an unset string as (null). A string that is set has a
    // line break after its label, so its content is looked for separately.
    EXPECT_NE(s.find("\tRELS_CHILD      : 0\n"), std::string::npos);
    EXPECT_NE(s.find("\tDBNAME          : (null)\n"), std::string::npos);
    EXPECT_NE(s.find("\tNAME            :\n"), std::string::npos);
    EXPECT_NE(s.find("EMPLOYEE"), std::string::npos);
    EXPECT_NE(s.find("\tCOLNO           : 3\n"), std::string::npos);
    // Unlike the loader records above, this table has its Obid set, so the chain takes the table
    // and its column along.
    ochaineDestroy(pchaine);
}

TEST(OsysibmDump, KindWithoutDumpShowsItsHeaderOnly)
{
    ochaine* pchaine = osysibmCreateChaine(OSYSIBM_OBID_SYSVOLUMES);
    ochaineAppend(pchaine, newRecord<Sysvolumes>(OSYSIBM_OBID_SYSVOLUMES));
    std::string s = dumpToString([&](FILE* pfile) { osysibmDump(pfile, pchaine); });
    // The chain walk prints the header for any record and the block only for kinds with a dump
    // procedure. A kind without one is not an error.
    EXPECT_EQ(s.find("Bloc"), std::string::npos) << s;
    EXPECT_NE(s.find("\tObid     : 29\n"), std::string::npos) << s;
    ochaineDestroy(pchaine);
}

TEST_F(OsysibmDebug, DumpWithoutStreamNeedsTheDebugWord)
{
    std::string sPrint = openPrintOutput();
    SYSCOLUMNS* pcolumn = newColumn("C1", 1);
    // With a null stream the dump goes to the print output, and only when the debug word is
    // selected. The same call is made before and after the selection, so the word alone makes the
    // difference.
    osysibmDumpSyscolumns(nullptr, pcolumn);
    EXPECT_EQ(readFile(sPrint), "");

    char acSelection[] = "$SSIBMD ";
    ASSERT_EQ(omsgsInitTraceSelection(acSelection), 0);
    osysibmDumpSyscolumns(nullptr, pcolumn);
    std::string s = readFile(sPrint);
    EXPECT_NE(s.find("  **** Bloc SYSCOLUMNS "), std::string::npos) << s;
    EXPECT_NE(s.find("\tCOLNO           : 1\n"), std::string::npos) << s;
    EXPECT_NE(s.find("  **** FIN BLOC SYSCOLUMNS ****\n"), std::string::npos) << s;
    osysibmDestroy(pcolumn);
}
