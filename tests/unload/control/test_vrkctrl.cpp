// The control step over small control files against a builder database served
// by the stand-in client: the path each SELECT takes, the expansion of
// tablespace and database unloads, the select-list, WHERE, ORDER BY, OUTPUT,
// TARGET and partition checks, and what the user sees of each.
#include "control_fixture.h"
#include "failalloc.h"
#include "files.h"
#include "msgs_capture.h"
#include "print_capture.h"

#include "db2vend.h"
#include "omsgs_table.h"
#include "ostack.h"
#include "vrk3main.h"
#include "vrk3sqlcat.h"
#include "vrk3tools.h"
#include "vrkbk.h"
#include "vrkctrl_int.h"
#include "vrkeval.h"
#include "vrknode.h"
#include "vrknode_check.h"
#include "vrkucore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr uint32_t F_INVALID = 1, F_ALLOWED = 2, F_DB2 = 8;

const char* const kSample = "GLOBAL LOCK NO QUIESCE NO;\n"
                            "UNLOAD TABLESPACE USERSPACE1\n"
                            "  SELECT * FROM DB2INST1.EMPLOYEE;\n"
                            "  OUTPUT(\"employee.del\")\n"
                            "  FORMAT DELIMITED;\n";

// The texts must appear in this order.
void expectInOrder(const std::string& strAll, const std::vector<std::string>& vstr)
{
    size_t ulAt = 0;
    for (const std::string& str : vstr) {
        size_t ulFound = strAll.find(str, ulAt);
        EXPECT_NE(ulFound, std::string::npos) << str << "\n--- in ---\n" << strAll;
        if (ulFound != std::string::npos)
            ulAt = ulFound + str.size();
    }
}

void expectAbsent(const std::string& strAll, const std::vector<std::string>& vstr)
{
    for (const std::string& str : vstr)
        EXPECT_EQ(strAll.find(str), std::string::npos) << str << "\n--- in ---\n" << strAll;
}

} // namespace

TEST_F(ControlStep, SampleSelectIsReadNativelyAndPreparedForItsFormat)
{
    uint32_t ulRc = run(kSample);
    EXPECT_EQ(ulRc, 0u) << strPrinted;
    ASSERT_EQ(unloads().size(), 1u);
    std::vector<vrktask*> vsel = selects(unloads()[0]);
    ASSERT_EQ(vsel.size(), 1u);
    vrktask* ps = vsel[0];
    EXPECT_EQ(ps->ulFlags, F_ALLOWED);
    EXPECT_NE(atom(ps, TOKEN_COLTABLE), nullptr);
    EXPECT_EQ(integer(ps, TOKEN_FORMAT), 1);
    EXPECT_EQ(integer(ps, TOKEN_DISTINCT_PARTS), 0xD5D6);
    EXPECT_EQ(integer(ps, TOKEN_LONGCOL), 0);
    EXPECT_EQ(integer(ps, TOKEN_LOAD), 0);
    // Six columns and the record end; output codes of the delimited format,
    // 0x0200 where the database's UTF-8 is converted to the ASCII scheme's 819.
    struct Col
    {
        uint32_t ulIn, ulOut;
        int iLength;
    };
    const Col cols[] = {{0x0002, 0xB002, 4},  {0x0008, 0xB208, 15}, {0x0807, 0xB207, 12}, {0x0803, 0xB003, 5},
                        {0x080A, 0xB033, 10}, {0x0804, 0xB004, 8},  {0x0007, 0xB207, 1}};
    int i = 0;
    for (vrktask* pecs = sub(ps, 0); pecs != nullptr; pecs = pecs->next, i++) {
        ASSERT_LT(i, 7);
        SCOPED_TRACE(i);
        EXPECT_EQ(atom(pecs, TOKEN_SOURCECOL)->value.pcol->ulType, cols[i].ulIn);
        EXPECT_EQ(atom(pecs, TOKEN_COL)->value.pcol->ulType, cols[i].ulOut);
        EXPECT_EQ(atom(pecs, TOKEN_COL)->value.pcol->iLength, cols[i].iLength);
        EXPECT_NE(atom(pecs, TOKEN_COREDATA), nullptr);
    }
    EXPECT_EQ(i, 7);
    // A native SELECT bypasses DB2's access control: DB2 prepares it.
    EXPECT_NE(calls().find(", \"SELECT * FROM DB2INST1.EMPLOYEE \") = 0"), std::string::npos) << calls();
}

namespace {

// A SELECT text as VRKU063I frames it: re-flowed, padded to 67 bytes.
std::string framed(const std::string& strText)
{
    return "         - " + strText + std::string(67 - strText.size(), ' ') + " -\n";
}

} // namespace

// The path of a SELECT: DB2 NO, YES or FORCE; whether the native checks pass
// (a misspelt column fails the run on any path, without asking DB2; a table of another
// tablespace cannot be read with the UNLOAD's; an ORDER BY is DB2's alone from
// the parse on); and LOCAL YES (started for another host), which silences the
// path messages. A table of another tablespace is named with the one it is in.
TEST_F(ControlStep, PathDecisionByDb2OptionNativeCheckAndLocal)
{
    enum Select
    {
        GOOD,
        MISSPELT,
        OTHER_TS,
        ORDER_BY
    };
    struct Case
    {
        const char* pzcDb2;
        Select select;
        bool boLocal;
        uint32_t ulFlags;
        uint32_t ulRc; // exact word
        std::vector<std::string> vstrMessages;
        std::vector<std::string> vstrAbsent;
    };
    const char* const apzcSelect[] = {"SELECT EMPNO, LASTNAME FROM DB2INST1.EMPLOYEE",
                                      "SELECT EMPNOX, LASTNAME FROM DB2INST1.EMPLOYEE", "SELECT C, T FROM S2.T2",
                                      "SELECT EMPNO, LASTNAME FROM DB2INST1.EMPLOYEE ORDER BY EMPNO"};
    const std::string str024 = "VRKU024E COLUMN EMPNOX IS NOT PART OF THE TABLE .\n";
    const std::string str489 = "VRKU489I THE SELECT READS TABLE DB2INST1.EMPLOYEE\n";
    const std::string str063 = "VRKU063I UNSUPPORTED SELECT : \n";
    const std::string str101 = "VRKU101E DB2 NO SPECIFIED, PROCESSING TERMINATED.\n";
    const std::string str102 = "VRKU102I  DB2 FORCE SPECIFIED, WILL PROCESS THROUGH DB2.\n";
    const std::string str103 = "VRKU103W DB2 YES SPECIFIED, WILL ATTEMPT DB2 PROCESSING.\n";
    const std::string strGood = framed(apzcSelect[GOOD]), strMisspelt = framed(apzcSelect[MISSPELT]);
    const std::string strOther = framed(apzcSelect[OTHER_TS]), strOrdered = framed(apzcSelect[ORDER_BY]);
    const std::string str488 = "VRKU488I TABLE S2.T2 IS NOT IN TABLESPACE USERSPACE1: IT IS IN TABLESPACE TS2\n";
    const Case cases[] = {
        {"NO", GOOD, false, 0, 0, {}, {"VRKU063I", "VRKU101E"}},
        // A column the table lacks is told once, on any path, and DB2 is not asked.
        {"NO", MISSPELT, false, F_INVALID, COL_RC_NOT_FOUND, {str024, str489}, {"VRKU063I", "VRKU101E", "VRKU103W"}},
        {"NO", MISSPELT, true, F_INVALID, COL_RC_NOT_FOUND, {str024, str489}, {"VRKU063I", "VRKU101E"}},
        {"NO",
         OTHER_TS,
         false,
         F_INVALID | F_DB2,
         VRKCONTROL_RC_DB2_NO,
         {str488, str063, strOther, str101},
         {"VRKU103W"}},
        {"NO", ORDER_BY, false, F_INVALID | F_DB2, VRKCONTROL_RC_DB2_NO, {str063, strOrdered, str101}, {"VRKU103W"}},
        {"YES", GOOD, false, F_ALLOWED, 0, {}, {"VRKU063I", "VRKU103W"}},
        {"YES",
         MISSPELT,
         false,
         F_ALLOWED | F_INVALID,
         COL_RC_NOT_FOUND,
         {str024, str489},
         {"VRKU063I", "VRKU103W", "VRKU306E", "VRKU101E"}},
        {"YES",
         OTHER_TS,
         false,
         F_ALLOWED | F_DB2,
         VRKCONTROL_RC_DB2_YES,
         {str488, str063, strOther, str103},
         {"VRKU101E"}},
        {"YES", OTHER_TS, true, F_ALLOWED | F_DB2, 0, {}, {"VRKU063I", "VRKU103W", "VRKU488I"}},
        {"YES", ORDER_BY, false, F_ALLOWED | F_DB2, VRKCONTROL_RC_DB2_YES, {str063, strOrdered, str103}, {"VRKU101E"}},
        {"FORCE", GOOD, false, F_ALLOWED | F_DB2, 0, {str063, strGood, str102}, {"VRKU103W"}},
        {"FORCE", OTHER_TS, false, F_ALLOWED | F_DB2, 0, {str102}, {"VRKU103W", "VRKU488I"}},
        {"FORCE", GOOD, true, F_ALLOWED | F_DB2, 0, {}, {"VRKU063I", "VRKU102I"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pzcDb2) + " " + apzcSelect[c.select] + (c.boLocal ? " local" : ""));
        parmlibInteger(TOKEN_LOCAL, c.boLocal ? EBCDIC_YES : EBCDIC_NO);
        std::string strText = std::string("GLOBAL DB2 ") + c.pzcDb2 + ";\nUNLOAD TABLESPACE USERSPACE1\n  " +
                              apzcSelect[c.select] + ";\n  OUTPUT(\"e.del\") FORMAT DELIMITED;\n";
        uint32_t ulRc = run(strText);
        EXPECT_EQ(ulRc, c.ulRc) << strPrinted;
        // A SELECT of another tablespace moved into an UNLOAD of its own.
        std::vector<vrktask*> vu = unloads();
        ASSERT_EQ(vu.size(), c.select == OTHER_TS && std::string(c.pzcDb2) != "FORCE" ? 2u : 1u);
        EXPECT_EQ(selects(vu[0]).size(), vu.size() == 2 ? 0u : 1u);
        vrktask* ps = selects(vu.back())[0];
        EXPECT_EQ(ps->ulFlags, c.ulFlags);
        expectInOrder(strPrinted, c.vstrMessages);
        expectAbsent(strPrinted, c.vstrAbsent);
        if (c.ulFlags & F_INVALID)
            continue;
        vrktask* pecs = sub(ps, 0);
        ASSERT_NE(pecs, nullptr);
        uint32_t ulFetched = (c.ulFlags & F_DB2) ? 0xD000 : 0;
        // The described columns of the SQL path are nullable as DB2 says.
        EXPECT_EQ(atom(pecs, TOKEN_SOURCECOL)->value.pcol->ulType & 0xF0FF, ulFetched | 0x0002u);
        EXPECT_EQ(atom(pecs, TOKEN_COL)->value.pcol->ulType, 0xB002u);
        if (c.ulFlags & F_DB2) {
            EXPECT_NE(calls().find("SQLDescribeCol"), std::string::npos);
        }
    }
}

// UNLOAD TABLESPACE without SELECT: one SELECT * per table of the tablespace,
// its name a delimited identifier, its file name extended by the names.
TEST_F(ControlStep, TablespaceExpandsIntoOneSelectPerTable)
{
    uint32_t ulRc = run("UNLOAD TABLESPACE USERSPACE1 OUTPUT(\"out\") FORMAT DEL;\n");
    EXPECT_EQ(ulRc, 0u) << strPrinted;
    ASSERT_EQ(unloads().size(), 1u);
    vrktask* pu = unloads()[0];
    EXPECT_EQ(integer(pu, TOKEN_LOCK), 0xD5D6);
    std::vector<vrktask*> vsel = selects(pu);
    ASSERT_EQ(vsel.size(), 2u);
    EXPECT_EQ(text(vsel[0], TOKEN_SELECTSQL), "SELECT * FROM \"DB2INST1\".\"EMPLOYEE\"");
    EXPECT_EQ(text(vsel[1], TOKEN_SELECTSQL), "SELECT * FROM \"DB2INST1\".\"DEPT\"");
    EXPECT_EQ(outputs(vsel[0]), std::vector<std::string>{"out_USERSPACE1_DB2INST1_EMPLOYEE"});
    EXPECT_EQ(outputs(vsel[1]), std::vector<std::string>{"out_USERSPACE1_DB2INST1_DEPT"});
    EXPECT_EQ(text(vsel[1], TOKEN_TBQUALIFIER), "DB2INST1");
    EXPECT_EQ(text(vsel[1], TOKEN_TBNAME), "DEPT");
    for (vrktask* ps : vsel) {
        EXPECT_EQ(ps->ulFlags, F_ALLOWED);
        EXPECT_NE(atom(ps, TOKEN_SYSTABLE), nullptr);
        EXPECT_EQ(integer(ps, TOKEN_FORMAT), 13);
    }
    EXPECT_EQ(selectList(vsel[1]), "1 DEPTNO type 0x7 sub 0x3 len 3 flags 0x1040; "
                                   "2 DEPTNAME type 0x808 sub 0x14 len 20 flags 0x1440");
    // Every partition of the tablespace's group.
    vrkatom* patomParts = atom(pu, TOKEN_PARTS_TBS);
    ASSERT_NE(patomParts, nullptr);
    EXPECT_EQ(obfGetNbSet(patomParts->value.pbf), 3u);
}

TEST_F(ControlStep, DatabaseExpandsIntoOneUnloadPerTablespaceWithTables)
{
    uint32_t ulRc = run("UNLOAD DATABASE SAMPLE OUTPUT(\"db\");\n");
    EXPECT_EQ(ulRc, 0u) << strPrinted;
    expectInOrder(strMessages, {"VRKU356W EMPTY TABLESPACE SYSIBM.EMPTYTS \n"});
    std::vector<std::string> vstrTs, vstrFiles;
    for (vrktask* pu : unloads()) {
        vstrTs.push_back(text(pu, TOKEN_TSNAME));
        for (vrktask* ps : selects(pu))
            for (const std::string& str : outputs(ps))
                vstrFiles.push_back(str);
    }
    // The long tablespace gives no UNLOAD; the empty one is skipped.
    EXPECT_EQ(vstrTs, (std::vector<std::string>{"USERSPACE1", "TS2", "TSW", "DATATS"}));
    EXPECT_EQ(vstrFiles, (std::vector<std::string>{"db_USERSPACE1_DB2INST1_EMPLOYEE", "db_USERSPACE1_DB2INST1_DEPT",
                                                   "db_TS2_S2_T2", "db_TSW_DB2INST1_A_B____C", "db_DATATS_DB2INST1_DOC",
                                                   "db_DATATS_DB2INST1_ALLT"}));
    // DOC has a CLOB column: its long data must be read as well.
    vrktask* psDoc = selects(unloads()[3])[0];
    EXPECT_EQ(integer(psDoc, TOKEN_LONGCOL), 1);
    EXPECT_NE(atom(unloads()[3], TOKEN_PARTS_TBS_LONG), nullptr);
}

// Requests whose catalog collection fails: the message and the word.
TEST_F(ControlStep, CollectionRefusesWhatTheCatalogCannotGive)
{
    struct Case
    {
        const char* pzcText;
        uint32_t ulRc;
        const char* pzcMessage;
    };
    const Case cases[] = {
        {"UNLOAD TABLESPACE USERSPACE1\n  SELECT * FROM DB2INST1.NOSUCH;\n  FORMAT DEL;\n", SQLCAT_RC_TABLE_NOT_FOUND,
         "VRKU331E UNKNOWN TABLE DB2INST1.NOSUCH IN DATABASE SAMPLE OF INSTANCE db2inst1\n"},
        // The table is found elsewhere, but the block's tablespace is nowhere.
        {"UNLOAD TABLESPACE USERSPCE1\n  SELECT * FROM S2.T2;\n  FORMAT DEL;\n", SQLCAT_RC_TBS_NOT_FOUND,
         "VRKU019E TABLESPACE NOT FOUND IN THE CATALOG SAMPLE.USERSPCE1\n"},
        {"UNLOAD TABLESPACE EMPTYTS OUTPUT(\"x\");\n", VRKCONTROL_RC_EMPTY_TS,
         "VRKU057E EMPTY TABLESPACE SYSIBM.EMPTYTS \n"},
        {"UNLOAD TABLESPACE TS2;\n", VRKCONTROL_RC_MISSING,
         "VRKU303E OUTPUT PARAMETER IS MANDATORY FOR AN UNLOAD WITHOUT SELECT\n"},
        {"UNLOAD DATABASE SAMPLE;\n", VRKCONTROL_RC_MISSING,
         "VRKU304E OUTPUT PARAMETER IS MANDATORY FOR AN UNLOAD DATABASE\n"},
        {"UNLOAD DATABASE OTHER OUTPUT(\"x\");\n", VRKCONTROL_RC_DATABASE_NAME,
         "VRKU486E INCONSISTENT DATABASE NAME OTHER IN THE UNLOAD DATABASE BLOCK\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcText);
        EXPECT_EQ(run(c.pzcText), c.ulRc) << strPrinted;
        EXPECT_EQ(strMessages, c.pzcMessage);
    }
}

// From a backup, every block is checked before the image is opened: a block
// without its BACKUP clause, or one that would read every partition of an
// instance that names none, fails without a word of the image.
TEST_F(ControlStep, BackupCollectionChecksEachBlockBeforeTheImage)
{
    const std::string strCatalog = "GLOBAL USING BACKUP CATALOG SAMPLE FROM \"/bk\";;\n";
    const std::string strBackup = "  USING BACKUP DATABASE SAMPLE FROM \"/bk\";\n";
    const std::string strSelect = "  SELECT * FROM DB2INST1.DEPT;\n  FORMAT DEL;\n";
    struct Case
    {
        std::string strText;
        uint32_t ulRc;
        const char* pzcMessages;
    };
    const Case cases[] = {
        {strCatalog + "UNLOAD TABLESPACE USERSPACE1\n" + strSelect, VRKCONTROL_RC_NO_BACKUP,
         "VRKU477E MISSING BACKUP CLAUSE IN AN UNLOAD BLOCK\n"},
        {strCatalog + "UNLOAD TABLESPACE USERSPACE1\n" + strBackup + strSelect + "UNLOAD TABLESPACE USERSPACE1\n" +
             strSelect,
         VRKCONTROL_RC_NO_BACKUP, "VRKU477E MISSING BACKUP CLAUSE IN AN UNLOAD BLOCK\n"},
    };
    pservices = &gcontrolServices;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strText);
        EXPECT_EQ(run(c.strText), c.ulRc) << strPrinted;
        EXPECT_EQ(strMessages, c.pzcMessages);
    }
    // Standalone, the instance names no partitions: the second block, which
    // names none either, is the one refused.
    for (int iSlot : {TOKEN_NODES_NB, TOKEN_NODES})
        vrkatomDestroy(vrktaskRemoveAtom(args.ptaskParmlib, gapnameTotalToken[iSlot]));
    EXPECT_EQ(run(strCatalog + "UNLOAD TABLESPACE USERSPACE1 PART(0)\n" + strBackup + strSelect +
                  "UNLOAD TABLESPACE USERSPACE1\n" + strBackup + strSelect),
              VRKCONTROL_RC_FULL_BACKUP)
        << strPrinted;
    // VRKU451E has no argument: its text is the table's.
    EXPECT_EQ(strMessages.rfind(std::string(vrku451e) + "VRKU500I UNLOAD BLOCK 2 NAMES NO PARTITION: ", 0), 0u)
        << strMessages;
    EXPECT_EQ(
        strMessages.rfind("VRKU451E A FULL STANDALONE UNLOAD FROM BACKUP REQUIRES EXPLICIT PARTITION NUMBERS ", 0), 0u)
        << strMessages;
    EXPECT_EQ(std::count(strMessages.begin(), strMessages.end(), '\n'), 2) << strMessages;
}

// Select list case A, an explicit list: a column takes the table column's
// fields (and its name unless renamed), an expression and a constant are typed
// from their trees and named COLnnn.
TEST_F(ControlStep, ExplicitSelectListIsTypedItemByItem)
{
    uint32_t ulRc = run("GLOBAL DB2 NO;\nUNLOAD TABLESPACE USERSPACE1\n"
                        "  SELECT EMPNO, LASTNAME NOM, SALARY * 2, 'AB', 12.5 FROM DB2INST1.EMPLOYEE;\n"
                        "  FORMAT DEL;\n");
    EXPECT_EQ(ulRc, 0u) << strPrinted;
    vrktask* ps = selects(unloads()[0])[0];
    EXPECT_EQ(ps->ulFlags, 0u);
    // SALARY * 2: DECIMAL(9,2) times INTEGER, DECIMAL(20,2), 11 bytes packed.
    EXPECT_EQ(selectList(ps), "1 EMPNO type 0x2 sub 0x4 len 4 flags 0x1000; "
                              "2 NOM type 0x8 sub 0xf len 15 flags 0x1040; "
                              "3 COL003 type 0x803 sub 0x1402 len 11 flags 0x6400; "
                              "4 COL004 type 0x7 sub 0x2 len 2 flags 0x4840; "
                              "5 COL005 type 0x3 sub 0x301 len 2 flags 0x4800");
}

// Select list case C, "*" over a table: a copy of every table column in
// catalog order, numbered from 1.
TEST_F(ControlStep, StarOverTableTakesEveryColumnInOrder)
{
    EXPECT_EQ(run("UNLOAD TABLESPACE TS2\n  SELECT * FROM S2.T2;\n  FORMAT DEL;\n"), 0u) << strPrinted;
    vrktask* ps = selects(unloads()[0])[0];
    // Nullable: the format step marked their input codes (0x0800).
    EXPECT_EQ(selectList(ps), "1 C type 0x802 sub 0x4 len 4 flags 0x1400; 2 T type 0x80c sub 0x0 len 10 flags 0x1400");
}

// Select list case B, "*" over a view: the view's columns, their references
// rewritten over the base table, then typed; they keep the view's names.
TEST_F(ControlStep, StarOverViewTakesTheViewColumnsOverTheBaseTable)
{
    ASSERT_EQ(run("UNLOAD TABLESPACE USERSPACE1\n  SELECT * FROM DB2INST1.DEPT;\n  FORMAT DEL;\n"), 0u);
    vrktask* psTable = selects(unloads()[0])[0];

    vrktask* ps = vrktaskCreateNamed(gapnameTotalToken[TOKEN_SELECT]);
    EXPECT_EQ(vrktaskAddAtom(ps, vrkatomClone(atom(psTable, TOKEN_COLTABLE))), 0);
    ochaine* pchaineStar = ochaineCreate(0, nullptr, vrkcolDestroyChaineItem);
    pchaineStar->pData = reinterpret_cast<void*>(uintptr_t{0xE2E3C1});
    EXPECT_EQ(vrktaskAddAtom(ps, vrkatomCreate(gapnameTotalToken[TOKEN_SELECT], AT_OCHAINE, 0,
                                               reinterpret_cast<uintptr_t>(pchaineStar), nullptr, nullptr)),
              0);
    // View column CODE stands for the table column DEPTNO.
    auto name = [](const char* pzc) { return ocharCreateFromFixed(pzc, static_cast<int>(strlen(pzc)), 1208); };
    VRKCOL* pcolRef = vrkcolCreate(name("CODE"), 0, nullptr, COL_VAR);
    VRKCOL* pcolView =
        vrkcolCreate(name("CODE"), 0,
                     vrknodeCreate(NODE_VAR, NODE_ATTR_UNCHECKED_VAR, pcolRef, nullptr, 0, nullptr, nullptr), COL_VAR);
    VRKCOL* pcolBase = vrkcolClone(static_cast<VRKCOL*>(atom(psTable, TOKEN_COLTABLE)->value.pchaine->pitemTop));
    vrkatom* patomMatch = vrkatomCreate(gapnameTotalToken[TOKEN_COL], AT_MATCHCOL, 0,
                                        reinterpret_cast<uintptr_t>(pcolView), nullptr, nullptr);
    patomMatch->value.apcol[1] = pcolBase;
    olist* plistView = olistCreateRef([](void* p) -> void* { return vrkatomClone(static_cast<vrkatom*>(p)); },
                                      [](void* p) { vrkatomDestroy(static_cast<vrkatom*>(p)); });
    olistAppend(plistView, olistCreateRefItem(plistView, OLIST_REF_OWNED, patomMatch));
    EXPECT_EQ(vrktaskAddAtom(ps, vrkatomCreate(gapnameTotalToken[TOKEN_VIEW], AT_OLIST, 0,
                                               reinterpret_cast<uintptr_t>(plistView), nullptr, nullptr)),
              0);

    EXPECT_EQ(vrkcontrolSelectClause(pcontrol, ps), 0u);
    EXPECT_EQ(selectList(ps), "1 CODE type 0x7 sub 0x3 len 3 flags 0x1040");
    vrktaskDestroy(ps);
}

namespace {

// A binder that has no procedure for MOD, as the evaluator answers for what
// it cannot compute: the checks then send the SELECT to DB2.
uint32_t _bindWithoutMod(VRKNODE* pnode)
{
    struct Walk
    {
        static bool hasMod(const VRKNODE* p)
        {
            if (p == nullptr || p->isTypeNoeud != NODE_OPRT)
                return false;
            if (p->isAttr == NODE_MOD_OP)
                return true;
            bool boLeft = (p->usStatus & NODE_LEFT_NOT) == 0 && hasMod(p->left.pnode);
            return boLeft || ((p->usStatus & NODE_RIGHT_NOT) == 0 && hasMod(p->right.pnode));
        }
    };
    return Walk::hasMod(pnode) ? NODE_RC_NO_EVAL_PROC : vrkevalDetermineNodeProc(pnode);
}

} // namespace

// WHERE: a boolean passes; one the evaluator cannot compute fails with
// VRKU364E. With DB2 NO the SELECT is refused and the messages are printed.
TEST_F(ControlStep, WhereClauseMustBeABooleanTheEvaluatorComputes)
{
    struct Case
    {
        const char* pzcWhere;
        uint32_t ulRc;
        const char* pzcMessages;
    };
    const Case cases[] = {
        {"EMPNO = 10", 0, ""},
        {"MOD(EMPNO, 2) = 0", VRKCONTROL_RC_WHERE,
         "VRKU364E UNSUPPORTED EXPRESSION IN WHERE CLAUSE. ATTEMPT WITH DB2 PROCESSING.\n"},
    };
    // Set before the control object is made: making one leaves the binder alone.
    vrknodeSetBinder(_bindWithoutMod);
    parmlibInteger(TOKEN_LOCAL, EBCDIC_YES);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhere);
        EXPECT_EQ(run(std::string("GLOBAL DB2 NO;\nUNLOAD TABLESPACE USERSPACE1\n  SELECT EMPNO FROM "
                                  "DB2INST1.EMPLOYEE WHERE ") +
                      c.pzcWhere + ";\n  FORMAT DEL;\n"),
                  c.ulRc)
            << strPrinted;
        EXPECT_EQ(strMessages, c.pzcMessages);
        EXPECT_EQ(selects(unloads()[0])[0]->ulFlags, c.ulRc == 0 ? 0u : F_INVALID);
    }
    // The same MOD with DB2 YES: the message is held back, DB2 runs it.
    parmlibInteger(TOKEN_LOCAL, EBCDIC_NO);
    EXPECT_EQ(run("GLOBAL DB2 YES;\nUNLOAD TABLESPACE USERSPACE1\n  SELECT EMPNO FROM DB2INST1.EMPLOYEE WHERE "
                  "MOD(EMPNO, 2) = 0;\n  FORMAT DEL;\n"),
              VRKCONTROL_RC_DB2_YES)
        << strPrinted;
    expectAbsent(strPrinted, {"VRKU364E"});
    expectInOrder(strPrinted, {"VRKU103W"});
    vrknodeSetBinder(vrkevalDetermineNodeProc);
}

// A WHERE clause that types as something else than a boolean (the parser
// only builds predicates; a tree of another origin can hold any expression).
TEST_F(ControlStep, WhereClauseOfAnotherTypeIsRefused)
{
    ASSERT_EQ(run("UNLOAD TABLESPACE USERSPACE1\n  SELECT * FROM DB2INST1.EMPLOYEE;\n  FORMAT DEL;\n"), 0u);
    vrktask* ps = selects(unloads()[0])[0];
    VRKCOL* pcolRef = vrkcolCreate(ocharCreateFromFixed("EMPNO", 5, 1208), 0, nullptr, COL_VAR);
    VRKNODE* pnode = vrknodeCreate(NODE_VAR, NODE_ATTR_UNCHECKED_VAR, pcolRef, nullptr, 0, nullptr, nullptr);
    EXPECT_EQ(vrktaskAddAtom(ps, vrkatomCreate(gapnameTotalToken[TOKEN_WHERE], AT_VRKNODE, 0,
                                               reinterpret_cast<uintptr_t>(pnode), nullptr, nullptr)),
              0);
    PrintCapture capture;
    EXPECT_EQ(vrkcontrolWhereClause(pcontrol, ps), VRKCONTROL_RC_NOT_BOOLEAN);
    EXPECT_EQ(capture.messages(), "VRKU048E WHERE CLAUSE IS NOT BOOLEAN.\n");
}

// ORDER BY: the parser already leaves it to DB2; the check refuses any that
// reaches it, since the native path never sorts.
TEST_F(ControlStep, OrderByIsNeverReadNatively)
{
    vrktask* ps = vrktaskCreateNamed(gapnameTotalToken[TOKEN_SELECT]);
    {
        PrintCapture capture;
        EXPECT_EQ(vrkcontrolOrderBy(nullptr, ps), 0u);
        EXPECT_EQ(vrktaskAddAtom(ps, vrkatomCreateInteger(gapnameTotalToken[TOKEN_ORDER], 1, nullptr, nullptr)), 0);
        EXPECT_EQ(vrkcontrolOrderBy(nullptr, ps), VRKCONTROL_RC_ORDER_BY);
        EXPECT_EQ(capture.messages(), "VRKU380E UNSUPPORTED ORDER BY CLAUSE. ATTEMPT WITH DB2 PROCESSING.\n");
    }
    vrktaskDestroy(ps);
}

// A run that the daemon started for a peer writes names under the
// installation's remote output directory; a name elsewhere (OUTPUT, LOB IN,
// LOBFILE, LOADFILE) is refused before any data is read, naming it, and a
// relative one (which would go with the connection's directory) is told
// where remote files may go; a file's name that names a directory is refused
// too, and doubled slashes and "." parts pass. A part of a partitioned unload (-l) judges only
// what it writes itself: the file of the host that started the unload is that
// host's. Without the daemon's variable nothing is confined.
TEST_F(ControlStep, RemoteRunWritesOnlyWhereTheDaemonAllows)
{
    const char* const pzcOutside = "outside the directories a remote run may write";
    const char* const pzcUnder = "a remote run writes absolute names under netoutdir=/srv/out";
    const char* const pzcNone = "a remote run writes only under netoutdir, which this host does not name";
    const char* const pzcDirectory = "names a directory, not a file";
    const char* const pzcShared = "netoutdir=/shared/out is not safe: /shared may be changed by other users";
    struct Case
    {
        const char* pzcOptions;
        const char* pzcOutDir;  // none: not a remote run
        bool boPart;            // a part of a partitioned unload (-l)
        const char* pzcRefused; // none: accepted
        const char* pzcWhy;
    };
    const Case cases[] = {
        {"OUTPUT(\"/srv/out/a.del\")", "/srv/out/", false, nullptr, nullptr},
        {"OUTPUT(\"/srv/out/sub/a.del\")", "/srv/out", false, nullptr, nullptr},
        {"OUTPUT(\"/srv/out//sub/./a.del\")", "/srv/out", false, nullptr, nullptr},
        {"OUTPUT((\"/srv/out/sub//\") \"/srv/out/a.del\")", "/srv/out", false, nullptr, nullptr},
        {"OUTPUT((\"/srv/out\") \"/srv/out/a.del\") LOB IN(\"/srv/out/\", \"/srv/out/sub\")", "/srv/out", false,
         nullptr, nullptr},
        {"OUTPUT(\"/srv/out/a.del\") LOB IN(\"/srv/out/sub\", \"/home/db2inst1\")", "/srv/out", false,
         "/home/db2inst1/", pzcOutside},
        {"OUTPUT(\"/srv/out/\")", "/srv/out", false, "/srv/out/", pzcDirectory},
        {"OUTPUT(\"/srv/out/sub/\")", "/srv/out", false, "/srv/out/sub/", pzcDirectory},
        {"OUTPUT(\"/srv/out/sub/.\")", "/srv/out", false, "/srv/out/sub/.", pzcDirectory},
        {"OUTPUT(\"/srv/out/a.asc\") FORMAT ASC LOADFILE(\"/srv/out/sub//\")", "/srv/out", false, "/srv/out/sub//",
         pzcDirectory},
        {"OUTPUT(\"a.del\")", "/srv/out", false, "a.del", pzcUnder},
        {"OUTPUT(\"sub/a.del\")", "", false, "sub/a.del", pzcNone},
        {"OUTPUT(\"/home/db2inst1/.profile\")", "", false, "/home/db2inst1/.profile", pzcOutside},
        {"OUTPUT(\"/home/db2inst1/.profile\")", "/srv/out", false, "/home/db2inst1/.profile", pzcOutside},
        {"OUTPUT(\"/srv/outside/a.del\")", "/srv/out", false, "/srv/outside/a.del", pzcOutside},
        {"OUTPUT(\"/srv/out\")", "/srv/out", false, "/srv/out", pzcOutside},
        {"OUTPUT(\"/srv/out/../etc/a.del\")", "/srv/out", false, "/srv/out/../etc/a.del", pzcOutside},
        {"OUTPUT(\"../a.del\")", "/srv/out", false, "../a.del", pzcOutside},
        {"OUTPUT(\"a/../../b\")", "", false, "a/../../b", pzcOutside},
        {"OUTPUT(\"/srv/out/a\x01b.del\")", "/srv/out", false, "/srv/out/a\x01b.del", pzcOutside},
        {"OUTPUT(\"/etc/a.del\")", "relative/dir", false, "/etc/a.del", pzcOutside},
        {"OUTPUT((\"/tmp\") \"/srv/out/a.del\")", "/srv/out", false, "/tmp/", pzcOutside},
        {"OUTPUT(\"/srv/out/a.del\") LOBFILE(\"l\")", "/srv/out", false, nullptr, nullptr},
        {"OUTPUT(\"/srv/out/a.del\") LOBFILE(\"../l\")", "/srv/out", false, "../l", pzcOutside},
        {"OUTPUT(\"/srv/out/a.asc\") FORMAT ASC LOADFILE(\"/home/db2inst1/.profile\")", "/srv/out", false,
         "/home/db2inst1/.profile", pzcOutside},
        {"OUTPUT(\"/home/db2inst1/.profile\")", nullptr, false, nullptr, nullptr},
        {"OUTPUT(\"/home/db2inst1/p0.asc\")", "/srv/out", true, nullptr, nullptr},
        {"OUTPUT(ON REMOTE HOST \"/home/db2inst1/p0.asc\")", "/srv/out", true, "/home/db2inst1/p0.asc", pzcOutside},
        // Another user could swap the way to the output directory for a link.
        {"OUTPUT(\"/shared/out/a.del\")", "/shared/out", false, "/shared/out/a.del", pzcShared},
    };
    // The directories of accepted files must be there: the names are taken under a directory of the test.
    const std::string strRoot = makeTempDir("/tmp/ctrlremote");
    ASSERT_FALSE(strRoot.empty());
    std::filesystem::create_directories(strRoot + "/srv/out/sub");
    std::filesystem::create_directories(strRoot + "/home/db2inst1");
    std::filesystem::create_directories(strRoot + "/shared/out");
    std::filesystem::permissions(strRoot + "/shared", std::filesystem::perms::all);
    const auto rooted = [&](const char* pzc) {
        std::string str = pzc != nullptr ? pzc : "";
        for (const char* pzcTop : {"/srv/out", "/home/db2inst1", "/shared"})
            for (size_t ul = str.find(pzcTop); ul != std::string::npos; ul = str.find(pzcTop, ul + strRoot.size() + 1))
                str.insert(ul, strRoot);
        return str;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pzcOptions) + " under " + (c.pzcOutDir != nullptr ? c.pzcOutDir : "(none)"));
        parmlibInteger(TOKEN_LOCAL, c.boPart ? EBCDIC_YES : EBCDIC_NO);
        if (c.pzcOutDir != nullptr)
            setenv(CTRL_REMOTE_OUTDIR_ENV, rooted(c.pzcOutDir).c_str(), 1);
        uint32_t ulRc = run(std::string("GLOBAL DB2 NO;\nUNLOAD TABLESPACE USERSPACE1\n  SELECT EMPNO, LASTNAME FROM "
                                        "DB2INST1.EMPLOYEE;\n  ") +
                            rooted(c.pzcOptions) + ";\n");
        unsetenv(CTRL_REMOTE_OUTDIR_ENV);
        if (c.pzcRefused == nullptr) {
            EXPECT_EQ(ulRc, 0u) << strPrinted;
        } else {
            EXPECT_EQ(ulRc, VRKCONTROL_RC_OUTPUT) << strPrinted;
            EXPECT_EQ(strMessages,
                      "VRKU347E open FAILURE ON FILE " + rooted(c.pzcRefused) + " (" + rooted(c.pzcWhy) + ")\n");
        }
    }
    std::filesystem::remove_all(strRoot);
}

// Before any data is read, the directories of what this run writes on this host are there:
// the items that name this host are written here, so are the parts of its partitions (the
// instance's three are all on this host), and an external header wherever the format writes
// one. Another host's directories are that host's to find.
TEST_F(ControlStep, DirectoriesWrittenOnThisHostAreThereBeforeTheRun)
{
    char acHost[100] = {};
    ASSERT_EQ(toolsGetHostName(acHost, sizeof acHost), 0);
    const std::string strRoot = makeTempDir("/tmp/ctrldirs");
    ASSERT_FALSE(strRoot.empty());
    std::filesystem::create_directories(strRoot + "/ok");
    struct Case
    {
        const char* pzcLabel;
        const char* pzcBlock;   // options of the UNLOAD block
        const char* pzcOptions; // of the SELECT; R: the test's directory, H: this host
        bool boPart;            // a part of a partitioned unload (-l)
        bool boRefused;         // R/no named as missing
    };
    const Case cases[] = {
        {"file here", "", "OUTPUT(\"R/no/a.del\")", false, true},
        {"file on this host by name", "", "OUTPUT(ON \"H\" HOST \"R/no/a.del\")", false, true},
        {"file on this host by name, there", "", "OUTPUT(ON \"H\" HOST \"R/ok/a.del\")", false, false},
        {"file on another host", "", "OUTPUT(ON \"elsewhere\" HOST \"R/no/a.del\")", false, false},
        {"files on the partitions' hosts, this one's among them", "", "OUTPUT(ON REMOTE HOST \"R/no/a.del\")", false,
         true},
        {"part run: file on this host by name", "", "OUTPUT(ON \"H\" HOST \"R/no/a.del\")", true, true},
        {"part run: the starting host's file", "", "OUTPUT(ON CURRENT HOST \"R/no/a.del\")", true, false},
        {"IXF header", "", "OUTPUT(\"R/ok/a.ixf\") HEADER EXTERNAL \"R/no/h\" FORMAT IXF", false, true},
        {"IXF header, there", "", "OUTPUT(\"R/ok/a.ixf\") HEADER EXTERNAL \"R/ok/h\" FORMAT IXF", false, false},
        {"IXF header of a file on this host by name", "",
         "OUTPUT(ON \"H\" HOST \"R/ok/a.ixf\") HEADER EXTERNAL \"R/no/h\" FORMAT IXF", false, true},
        {"IXF header of a file on another host", "",
         "OUTPUT(ON \"elsewhere\" HOST \"R/ok/a.ixf\") HEADER EXTERNAL \"R/no/h\" FORMAT IXF", false, false},
        {"part run: IXF header of a file on this host by name", "",
         "OUTPUT(ON \"H\" HOST \"R/ok/a.ixf\") HEADER EXTERNAL \"R/no/h\" FORMAT IXF", true, true},
        {"IXF header beside standard output", "", "HEADER EXTERNAL \"R/no/h\" FORMAT IXF", false, true},
        {"header of a TARGET's parts", "",
         "OUTPUT(\"R/ok/a.del\") HEADER EXTERNAL \"R/no/h\" TARGET KEYS((EMPNO)) FORMAT DELIMITED", false, true},
        {"header inherited from the block", " HEADER EXTERNAL \"R/no/h\"", "OUTPUT(\"R/ok/a.ixf\") FORMAT IXF", false,
         true},
        {"DELIMITED writes no header", "", "OUTPUT(\"R/ok/a.del\") HEADER EXTERNAL \"R/no/h\" FORMAT DELIMITED", false,
         false},
    };
    const auto placed = [&](std::string str) {
        for (size_t ul = str.find("R/"); ul != std::string::npos; ul = str.find("R/", ul + strRoot.size()))
            str.replace(ul, 1, strRoot);
        for (size_t ul = str.find("\"H\""); ul != std::string::npos; ul = str.find("\"H\"", ul + 1))
            str.replace(ul + 1, 1, acHost);
        return str;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcLabel);
        parmlibInteger(TOKEN_LOCAL, c.boPart ? EBCDIC_YES : EBCDIC_NO);
        uint32_t ulRc = run("GLOBAL DB2 NO;\nUNLOAD TABLESPACE USERSPACE1" + placed(c.pzcBlock) +
                            "\n  SELECT EMPNO, LASTNAME FROM DB2INST1.EMPLOYEE;\n  " + placed(c.pzcOptions) + ";\n");
        if (c.boRefused) {
            EXPECT_EQ(ulRc, VRKCONTROL_RC_OUTPUT) << strPrinted;
            EXPECT_EQ(strMessages, "VRKU347E stat FAILURE ON FILE " + strRoot +
                                       "/no (No such file or directory: create the directory before the run)\n");
        } else {
            EXPECT_EQ(ulRc, 0u) << strPrinted;
        }
    }
    std::filesystem::remove_all(strRoot);
}

// OUTPUT and TARGET: files named and distinct, partitions split all-or-none,
// one host for shared partitions; TARGET keys among the select items and a
// format that can be split.
TEST_F(ControlStep, OutputAndTargetClausesAreChecked)
{
    struct Case
    {
        const char* pzcOptions;
        uint32_t ulRc;
        const char* pzcMessages;
        int32_t iDistinct; // DISTINCT_PARTS after success
    };
    const Case cases[] = {
        {"OUTPUT(\"a\")", 0, "", 0xD5D6},
        {"OUTPUT(\"a\" FOR PARTS(1), \"b\" FOR PARTS(0, 2))", 0, "", 0xE8C5E2},
        {"OUTPUT(\"a\", \"b\")", 0, "", 0xD5D6},
        {"OUTPUT((\"\") \"a\")", VRKCONTROL_RC_OUTPUT,
         "VRKU455E INVALID OUTPUT CLAUSE: DIRECTORY NAMES MUST NOT BE EMPTY\n", -1},
        {"OUTPUT(\"a\", \"a \")", VRKCONTROL_RC_OUTPUT, "VRKU384E INVALID OUTPUT CLAUSE: FILE NAMES MUST BE DISTINCT\n",
         -1},
        {"OUTPUT(\"a\" FOR PARTS(0, 1), \"b\" FOR PARTS(1, 2))", VRKCONTROL_RC_OUTPUT_PARTS,
         "VRKU383E INVALID OUTPUT CLAUSE: PARTS PARAMETERS MUST BE DISTINCT OR EQUAL\n", -1},
        {"OUTPUT(\"a\" FOR PARTS(0), \"b\" FOR PARTS(1), \"c\" FOR PARTS(1))", VRKCONTROL_RC_OUTPUT_PARTS,
         "VRKU383E INVALID OUTPUT CLAUSE: PARTS PARAMETERS MUST BE DISTINCT OR EQUAL\n", -1},
        {"OUTPUT(\"a\", ON \"elsewhere\" HOST \"b\")", VRKCONTROL_RC_OUTPUT_HOST,
         "VRKU382E INVALID OUTPUT CLAUSE: HOST PARAMETER MUST BE THE SAME FOR EACH FILE\n", -1},
        {"TARGET KEYS((EMPNO)) FORMAT ASC", 0, "", -1},
        {"TARGET KEYS((NOSUCH))", COL_RC_NOT_FOUND,
         "VRKU010I ITEM STARTING AT (4,10) ENDING AT(4,14)\nVRKU375E INVALID COLUMN IN TARGET KEYS CLAUSE\n", -1},
        {"TARGET KEYS((EMPNO)) FORMAT IXF", VRKCONTROL_RC_TARGET_FORMAT,
         "VRKU485E OUTPUT FORMAT NOT SUPPORTED WHEN A TARGET CLAUSE IS SPECIFIED\n", -1},
        {"TARGET TABLE(DB2INST1.EMPLOYEE) FORMAT IXF", VRKCONTROL_RC_TARGET_FORMAT,
         "VRKU485E OUTPUT FORMAT NOT SUPPORTED WHEN A TARGET CLAUSE IS SPECIFIED\n", -1},
    };
    parmlibInteger(TOKEN_LOCAL, EBCDIC_YES);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcOptions);
        EXPECT_EQ(run(std::string("GLOBAL DB2 NO;\nUNLOAD TABLESPACE USERSPACE1\n  SELECT EMPNO, LASTNAME FROM "
                                  "DB2INST1.EMPLOYEE;\n  ") +
                      c.pzcOptions + ";\n"),
                  c.ulRc)
            << strPrinted;
        EXPECT_EQ(strMessages, c.pzcMessages);
        EXPECT_EQ(integer(selects(unloads()[0])[0], TOKEN_DISTINCT_PARTS), c.iDistinct);
    }
    // FORMAT comes from the UNLOAD: a TARGET is judged by it, no assertion.
    EXPECT_EQ(run("UNLOAD TABLESPACE USERSPACE1 FORMAT IXF\n  SELECT EMPNO FROM DB2INST1.EMPLOYEE;\n"
                  "  TARGET KEYS((EMPNO));\n"),
              VRKCONTROL_RC_TARGET_FORMAT)
        << strPrinted;
    EXPECT_EQ(run("UNLOAD TABLESPACE USERSPACE1 FORMAT ASC\n  SELECT EMPNO FROM DB2INST1.EMPLOYEE;\n"
                  "  TARGET KEYS((EMPNO));\n"),
              0u)
        << strPrinted;
    // Without a list of target partitions they are those of the instance.
    vrkatom* patomParts = atom(selects(unloads()[0])[0], TOKEN_TARGET_TBPARTS);
    ASSERT_NE(patomParts, nullptr);
    ASSERT_EQ(ostackGetCount(patomParts->value.pstack), 3u);
    for (uint32_t ul = 0; ul < 3; ul++)
        EXPECT_EQ(static_cast<int>(reinterpret_cast<uintptr_t>(ostackGetAt(patomParts->value.pstack, ul))),
                  static_cast<int>(ul));
}

// Partitions against the instance's list 0, 1, 2 (db2nodes.cfg).
TEST_F(ControlStep, PartitionsAreCheckedAgainstTheInstance)
{
    struct Case
    {
        const char* pzcOptions;
        uint32_t ulRc;
        const char* pzcMessages;
        uint32_t ulSelectParts; // bits of the SELECT's set after success
        uint32_t ulFileParts;   // of its first output file
    };
    const Case cases[] = {
        {"OUTPUT(\"a\")", 0, "", 0x7, 0x7},
        {"PART(1) OUTPUT(\"a\")", 0, "", 0x2, 0x2},
        {"PART(5) OUTPUT(\"a\")", VRKCONTROL_RC_PARTITION, "VRKU011E PARTITION NUMBER OUT OF RANGE\n", 0, 0},
        {"PART(1) OUTPUT(\"a\" FOR PARTS(2))", VRKCONTROL_RC_PARTITION, "VRKU011E PARTITION NUMBER OUT OF RANGE\n", 0,
         0},
        {"OUTPUT(\"a\") LOB IN(\"/lob\")", 0, "", 0x7, 0x7},
        {"OUTPUT(\"a\") LOB IN(\"/lob\" FOR PARTS(0, 1, 2))", 0, "", 0x7, 0x7},
        {"OUTPUT(\"a\") LOB IN(\"/lob\" FOR PARTS(1))", 0,
         "VRKU425W ONE ASKED PARTITION AT LEAST IS NOT SPECIFIED IN 'LOB IN' CLAUSE\n", 0x7, 0x7},
    };
    parmlibInteger(TOKEN_LOCAL, EBCDIC_YES);
    auto bits = [](const obf* pbf) {
        uint32_t ul = 0;
        for (uint32_t i = 0; i < obfGetSize(pbf) && i < 32; i++)
            if (obfGet(pbf, i))
                ul |= 1u << i;
        return ul;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcOptions);
        std::string strText = std::string("GLOBAL DB2 NO;\nUNLOAD TABLESPACE USERSPACE1\n  SELECT EMPNO FROM "
                                          "DB2INST1.EMPLOYEE;\n  ") +
                              c.pzcOptions + ";\n";
        EXPECT_EQ(run(strText), c.ulRc) << strPrinted;
        EXPECT_EQ(strMessages, c.pzcMessages);
        if (c.ulRc != 0)
            continue;
        vrktask* ps = selects(unloads()[0])[0];
        // PART may come from above: the installation gives one.
        vrkatom* patomPart = vrktaskDetermineAtom(ps, gapnameTotalToken[TOKEN_PART]);
        ASSERT_NE(patomPart, nullptr);
        EXPECT_EQ(bits(patomPart->value.pbf), c.ulSelectParts);
        auto* pfile = static_cast<udbOutFile*>(atom(ps, TOKEN_OUTPUT)->value.plist->pitemTop);
        EXPECT_EQ(bits(pfile->pbfParts), c.ulFileParts);
    }
}

// A LOB IN entry that names no directory would leave the run step without a
// place for the LOB files: the partition check refuses it with its message.
TEST_F(ControlStep, ALobPathEntryWithoutADirectoryIsRefused)
{
    struct Case
    {
        const char* pzcName;
        bool boNoItem; // the entry holds no path item at all
    };
    const Case cases[] = {{"an entry without its item", true}, {"an item without its directory", false}};
    parmlibInteger(TOKEN_LOCAL, EBCDIC_YES);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcName);
        procBeforeControl = [&] {
            vrktask* ps = selects(unloads()[0])[0];
            olist* plist = atom(ps, TOKEN_LOB)->value.plist;
            auto* pref = static_cast<olistRefItem*>(plist->pitemTop);
            auto* plob = static_cast<udbLobPath*>(pref->pRef);
            if (c.boNoItem) {
                udbLobPathDestroy(plob);
                pref->pRef = nullptr;
            } else {
                ocharDestroy(plob->pcharPath);
                plob->pcharPath = nullptr;
            }
        };
        EXPECT_EQ(run("GLOBAL DB2 NO;\nUNLOAD TABLESPACE USERSPACE1\n  SELECT EMPNO FROM DB2INST1.EMPLOYEE;\n"
                      "  OUTPUT(\"a\") LOB IN(\"/lob\");\n"),
                  VRKCONTROL_RC_PARTITION)
            << strPrinted;
        EXPECT_EQ(strMessages, "VRKU036E MISSING PARAMETERS FOR LOB IN\n");
    }
    procBeforeControl = nullptr;
}

// A table name holding a double quote, a slash and "..": the generated SELECT
// names it as one delimited identifier, which DB2 prepares as such, and the
// generated file name cannot leave the output directory.
TEST_F(ControlStep, CatalogNamesCannotChangeTheTextOrTheFileName)
{
    EXPECT_EQ(run("UNLOAD TABLESPACE TSW OUTPUT(\"w\");\n"), 0u) << strPrinted;
    vrktask* ps = selects(unloads()[0])[0];
    EXPECT_EQ(text(ps, TOKEN_TBNAME), kWeirdName);
    EXPECT_EQ(text(ps, TOKEN_SELECTSQL), "SELECT * FROM \"DB2INST1\".\"A\"\"B/../C\"");
    std::vector<std::string> vstr = outputs(ps);
    ASSERT_EQ(vstr.size(), 1u);
    EXPECT_EQ(vstr[0], "w_TSW_DB2INST1_A_B____C");
    EXPECT_EQ(vstr[0].find('/'), std::string::npos);
    EXPECT_EQ(vstr[0].find(".."), std::string::npos);
    // The authority check prepared it as written: DB2 found the one table.
    EXPECT_NE(calls().find(", \"SELECT * FROM \"DB2INST1\".\"A\"\"B/../C\"\") = 0\n"), std::string::npos) << calls();
}

// The results of all UNLOADs combine: a warning of the first survives a
// clean second.
TEST_F(ControlStep, WarningOfAnEarlierUnloadReachesTheResult)
{
    uint32_t ulRc =
        run("GLOBAL DB2 YES;\n"
            "UNLOAD TABLESPACE USERSPACE1\n  SELECT EMPNO FROM DB2INST1.EMPLOYEE ORDER BY EMPNO;\n"
            "  OUTPUT(\"emp.del\") FORMAT DEL;\n"
            "UNLOAD TABLESPACE USERSPACE1\n  SELECT * FROM DB2INST1.DEPT;\n  OUTPUT(\"dept.del\") FORMAT DEL;\n");
    EXPECT_EQ(ulRc, VRKCONTROL_RC_DB2_YES) << strPrinted;
    EXPECT_EQ(unloads().size(), 2u);
}

// A failing second UNLOAD: the first is prepared, the second is marked
// invalid, a third is not checked.
TEST_F(ControlStep, WalkStopsAtTheFirstFailingUnload)
{
    uint32_t ulRc = run("GLOBAL DB2 NO;\n"
                        "UNLOAD TABLESPACE USERSPACE1\n  SELECT * FROM DB2INST1.DEPT;\n  FORMAT DEL;\n"
                        "UNLOAD TABLESPACE USERSPACE1\n  SELECT EMPNOX FROM DB2INST1.EMPLOYEE;\n  FORMAT DEL;\n"
                        "UNLOAD TABLESPACE USERSPACE1\n  SELECT * FROM DB2INST1.DEPT;\n  FORMAT DEL;\n");
    EXPECT_EQ(ulRc, static_cast<uint32_t>(COL_RC_NOT_FOUND)) << strPrinted;
    std::vector<vrktask*> vu = unloads();
    ASSERT_EQ(vu.size(), 3u);
    EXPECT_EQ(vu[0]->ulFlags & F_INVALID, 0u);
    EXPECT_NE(sub(selects(vu[0])[0], 0), nullptr);
    EXPECT_EQ(vu[1]->ulFlags & F_INVALID, F_INVALID);
    EXPECT_EQ(sub(selects(vu[2])[0], 0), nullptr);
}

// Backups: a backup that is not there fails with the reader's message, never
// an assertion, and so does a backup catalog; a SELECT that falls back to DB2 in a backup UNLOAD leaves message
// holding off, so that the refusal of the backup preparation is printed.
TEST_F(ControlStep, BackupRequestsFailWithAClearMessage)
{
    const char* const pzcBackup = "  USING BACKUP DATABASE SAMPLE FROM \"/bk\";\n";
    pservices = &gcontrolServices;
    uint32_t ulRc = run(std::string("GLOBAL DB2 NO;\nUNLOAD TABLESPACE USERSPACE1\n") + pzcBackup +
                        "  SELECT * FROM DB2INST1.DEPT;\n  FORMAT DEL;\n");
    EXPECT_EQ(ulRc, VRKBK_RC_STORAGE | SQLUV_OBJ_NOT_FOUND) << strPrinted;
    expectInOrder(strPrinted, {"VRKU347E opendir FAILURE ON FILE /bk (No such file or directory)\n",
                               "VRKU471E BACKUP API ERROR WITH INSTANCE db2inst1 AND PARTITION 0 (INIT, RETURN CODE 6 "
                               "= OBJECT SPECIFIED CANNOT BE FOUND).\n"});

    // An ORDER BY is DB2's alone.
    ulRc = run(std::string("GLOBAL DB2 YES;\nUNLOAD TABLESPACE USERSPACE1\n") + pzcBackup +
               "  SELECT EMPNO FROM DB2INST1.EMPLOYEE ORDER BY EMPNO;\n  FORMAT DEL;\n");
    EXPECT_EQ(ulRc, VRKCONTROL_RC_BACKUP_DB2) << strPrinted;
    expectInOrder(strPrinted,
                  {"VRKU063I UNSUPPORTED SELECT : \n", framed("SELECT EMPNO FROM DB2INST1.EMPLOYEE ORDER BY EMPNO"),
                   "VRKU421E EXECUTION THROUGH DB2 IS IMPOSSIBLE FOR AN UNLOAD FROM BACKUP\n"});

    ulRc = run(std::string("GLOBAL USING BACKUP CATALOG SAMPLE FROM \"/bk\";;\nUNLOAD TABLESPACE USERSPACE1\n") +
               pzcBackup + "  SELECT * FROM DB2INST1.DEPT;\n  FORMAT DEL;\n");
    EXPECT_EQ(ulRc, VRKBK_RC_STORAGE | SQLUV_OBJ_NOT_FOUND) << strPrinted;
    expectInOrder(strPrinted, {"VRKU347E opendir FAILURE ON FILE /bk (No such file or directory)\n"});
    // Without the program's table the step says so itself.
    pservices = nullptr;
    EXPECT_EQ(run(std::string("GLOBAL DB2 NO;\nUNLOAD TABLESPACE USERSPACE1\n") + pzcBackup +
                  "  SELECT * FROM DB2INST1.DEPT;\n  FORMAT DEL;\n"),
              VRKCONTROL_RC_NO_SERVICE);
    expectInOrder(strPrinted, {"db2zal: the backup image reader is not available in this build\n"});
}

// The handles that the control step makes for a BACKUP task go with the
// operations they were made with: the run step finds each partition's handle
// and its table through the task alone, and the task's end releases each
// handle through that table.
namespace {

struct FakeHandle
{
    void* next;
    void* prev;
    int32_t iPartition;
};
int giMade = 0;
std::vector<int32_t> gviDestroyed;
void* _makeHandle(vrktask*, int32_t iPartition, uint32_t* prc)
{
    giMade++;
    *prc = 0;
    return new FakeHandle{nullptr, nullptr, iPartition};
}
int32_t _handlePartition(const void* pbk)
{
    return static_cast<const FakeHandle*>(pbk)->iPartition;
}
void _destroyHandle(void* pbk)
{
    gviDestroyed.push_back(static_cast<FakeHandle*>(pbk)->iPartition);
    delete static_cast<FakeHandle*>(pbk);
}
const vrkcontrolBackupOps gopsFake = {_handlePartition, _destroyHandle, nullptr, nullptr,
                                      nullptr,          nullptr,        nullptr, nullptr};
const vrkcontrolServices gservicesFake = {nullptr, _makeHandle, &gopsFake};

} // namespace

TEST(ControlBackup, HandlesCarryTheOperationsTheyWereMadeWith)
{
    giMade = 0;
    gviDestroyed.clear();
    vrkcontrol* pcontrol = vrkcontrolCreate(vrktaskCreateNamed("GLOBAL"), nullptr, &gservicesFake);
    ASSERT_NE(pcontrol, nullptr);
    vrktask* ptaskBackup = vrktaskCreateNamed("BACKUP");
    ASSERT_NE(ptaskBackup, nullptr);
    const vrkcontrolBackupOps* pops = &gopsFake;
    EXPECT_EQ(vrkcontrolBackupHandle(ptaskBackup, 2, &pops), nullptr);
    EXPECT_EQ(pops, nullptr);
    // One handle a partition, however many SELECTs ask for it.
    for (int32_t iPartition : {2, 3, 2})
        EXPECT_EQ(_vrkcontrolUdbPrepareBackupPart(pcontrol, nullptr, ptaskBackup, iPartition), 0u);
    EXPECT_EQ(giMade, 2);
    auto* phandle = static_cast<FakeHandle*>(vrkcontrolBackupHandle(ptaskBackup, 3, &pops));
    ASSERT_NE(phandle, nullptr);
    EXPECT_EQ(phandle->iPartition, 3);
    EXPECT_EQ(pops, &gopsFake);
    EXPECT_EQ(vrkcontrolBackupHandle(ptaskBackup, 5, &pops), nullptr);
    EXPECT_EQ(pops, nullptr);
    vrktaskDestroy(ptaskBackup);
    EXPECT_EQ(gviDestroyed, (std::vector<int32_t>{2, 3}));
    vrkcontrolDestroy(pcontrol);
}

// The columns of the four formats with their defaults and options: output
// code, width, output CCSID, the indicator's and the value's offsets in the
// field and the descriptor's flags (0x4 separator, 0x8 delimiter, 0x80000 the
// column has a catalog default). The scheme is ASCII (819) unless the format
// or a CCSID option says otherwise; the database is UTF-8, its graphic data
// UCS-2 (13488).
TEST_F(ControlStep, FormatsGiveEachColumnItsCodeWidthAndIndicator)
{
    struct Case
    {
        const char* pzcSelect;
        const char* pzcOptions;
        uint32_t ulRc;
        const char* pzcColumns;
        const char* pzcMessages;
    };
    const Case cases[] = {
        {"SI, I, C, G, DT, TM, BL", "FORMAT DEL", 0,
         "SI 0801>b001 len 2 ccsid 0 null 0 value 0 flags 0\n"
         "I 0002>b002 len 4 ccsid 0 null 0 value 0 flags 80004\n"
         "C 0807>b207 len 5 ccsid 819 null 0 value 0 flags c\n"
         "G 080d>b20d len 4 ccsid 819 null 0 value 0 flags c\n"
         "DT 080a>b03b len 8 ccsid 819 null 0 value 0 flags 4\n"
         "TM 080b>b041 len 8 ccsid 819 null 0 value 0 flags c\n"
         "BL 0810>b010 len 100 ccsid 0 null 0 value 0 flags c\n"
         "(none) 0007>b207 len 1 ccsid 819 null 0 value 0 flags 0\n",
         ""},
        {"C, VG, DT, CL, DCL",
         "FORMAT DELIMITED CCSID(1208) LOBFILE(\"lf\") OPTIONS DOUBLE DELIM ON DATE DATE_A DATEDELIM '/' LLS ON", 0,
         "C 0807>b107 len 5 ccsid 1208 null 0 value 0 flags 8\n"
         "VG 080e>b30e len 10 ccsid 1208 null 0 value 0 flags c\n"
         "DT 080a>b031 len 10 ccsid 1208 null 0 value 0 flags 4\n"
         "CL 0811>b511 len 1000 ccsid 1208 null 0 value 0 flags c\n"
         "DCL 0812>b712 len 600 ccsid 1208 null 0 value 0 flags c\n"
         "(none) 0007>b207 len 1 ccsid 1208 null 0 value 0 flags 0\n",
         ""},
        {"SI, I, D, DB, C, G, VC",
         "FORMAT ASC MODIFIED BY BINARYNUMERICS PACKEDDECIMAL OPTIONS NULLID YES NULLPOS AFTER", 0,
         "SI 0801>ca01 len 6 ccsid 0 null 2 value 0 flags 0\n"
         "I 0002>ca02 len 11 ccsid 0 null 4 value 0 flags 80000\n"
         "D 0803>cc03 len 9 ccsid 0 null 5 value 0 flags 0\n"
         "DB 0804>ca04 len 24 ccsid 0 null 8 value 0 flags 0\n"
         "C 0807>ca07 len 5 ccsid 819 null 5 value 0 flags 0\n"
         "G 080d>ca0d len 4 ccsid 819 null 4 value 0 flags 0\n"
         "VC 0808>ca08 len 20 ccsid 819 null 20 value 0 flags 0\n",
         ""},
        // LOBs in files of their own: a file name of 255 bytes, whatever the
        // characters of the output code page take.
        {"CL, DCL", "FORMAT ASC CCSID(1208) LOBFILE(\"lf\") OPTIONS NULLID YES NULLPOS AFTER", 0,
         "CL 0811>cc11 len 255 ccsid 1208 null 255 value 0 flags 0\n"
         "DCL 0812>ce12 len 255 ccsid 1208 null 255 value 0 flags 0\n",
         ""},
        {"SI, I, D, DT", "FORMAT ASC OPTIONS NULL OFF", 0,
         "SI 0801>c001 len 6 ccsid 0 null 0 value 0 flags 0\n"
         "I 0002>c002 len 11 ccsid 0 null 0 value 0 flags 80000\n"
         "D 0803>c003 len 9 ccsid 0 null 0 value 0 flags 0\n"
         "DT 080a>c033 len 10 ccsid 819 null 0 value 0 flags 0\n",
         ""},
        {"SI, I", "FORMAT ASC", 0,
         "SI 0801>c801 len 6 ccsid 0 null 0 value 1 flags 0\n"
         "I 0002>c002 len 11 ccsid 0 null 0 value 1 flags 80000\n",
         ""},
        // IXF: each D record framed by its header and end pseudo columns; a
        // location specifier ends its record.
        {"VG, CL, VC", "FORMAT IXF LOBFILE(\"lf\") OPTIONS LLS ON", 0,
         "(none) 004e>8000 len 8 ccsid 850 null 0 value 0 flags 0\n"
         "VG 080e>880e len 10 ccsid 13488 null 0 value 0 flags 0\n"
         "CL 0811>8d11 len 1000 ccsid 1208 null 0 value 0 flags 0\n"
         "(none) 004d>8000 len 6 ccsid 850 null 0 value 0 flags 0\n"
         "(none) 004e>8000 len 8 ccsid 850 null 0 value 0 flags 0\n"
         "VC 0808>8a08 len 20 ccsid 1208 null 0 value 0 flags 0\n"
         "(none) 004d>8000 len 6 ccsid 850 null 0 value 0 flags 0\n",
         ""},
        // Dates and times of an EBCDIC output take 0x0200 and no converter.
        {"SI, VC, G, TS", "FORMAT DSNTIAUL OPTIONS NULLID NO", 0,
         "SI 0801>e001 len 2 ccsid 0 null 2 value 0 flags 0\n"
         "VC 0808>e208 len 20 ccsid 37 null 22 value 0 flags 0\n"
         "G 080d>e20d len 4 ccsid 1200 null 8 value 0 flags 0\n"
         "TS 080c>e20c len 26 ccsid 37 null 26 value 0 flags 0\n",
         "VRKU437I THE UNLOAD PROCESS WILL BE DONE WITH CCSID (37, 37, 1200)\n"},
        // A packed DECIMAL(9, 2) takes 5 bytes: its indicator follows them.
        {"D, SI", "FORMAT DSNTIAUL", 0,
         "D 0803>e803 len 5 ccsid 0 null 5 value 0 flags 0\n"
         "SI 0801>e801 len 2 ccsid 0 null 2 value 0 flags 0\n",
         "VRKU437I THE UNLOAD PROCESS WILL BE DONE WITH CCSID (37, 37, 1200)\n"},
        // A LOB in DSNTIAUL output: refused, its code left as cloned.
        {"SI, BL", "FORMAT DSNTIAUL", VRKCONTROL_RC_MISSING,
         "SI 0801>e801 len 2 ccsid 0 null -1 value -1 flags 0\n"
         "BL 0810>0010 len 100 ccsid 0 null -1 value -1 flags 0\n",
         "VRKU437I THE UNLOAD PROCESS WILL BE DONE WITH CCSID (37, 37, 1200)\n"
         "VRKU445E COLUMN (BL) TYPE NOT YET SUPPORTED IN DSNTIAUL OUTPUT FORMAT.\n"},
    };
    parmlibInteger(TOKEN_LOCAL, EBCDIC_YES);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcOptions);
        uint32_t ulRc = run(std::string("GLOBAL DB2 NO;\nUNLOAD TABLESPACE DATATS\n  SELECT ") + c.pzcSelect +
                            " FROM DB2INST1.ALLT;\n  " + c.pzcOptions + ";\n");
        EXPECT_EQ(ulRc, c.ulRc) << strPrinted;
        EXPECT_EQ(describeColumns(selects(unloads()[0])[0]), c.pzcColumns);
        EXPECT_EQ(strMessages, c.pzcMessages);
    }
}

// The 27 date and time templates with delimiters of 0, 1 and 2 bytes: the
// text, its length and the offsets of its components, each written here as
// the format's layout and as coefficients of the delimiter lengths d and t.
TEST(ControlTemplates, TwentySevenFormatsWithDelimitersOfZeroOneAndTwoBytes)
{
    tokenInitKeyword();
    // An offset a * d + b * t + c; a of -1 for a component the format lacks.
    struct Off
    {
        int a, b, c;
    };
    constexpr Off NO{-1, 0, 0};
    struct Case
    {
        int iSlot;    // DATE, TIME or TIMESTAMP
        char cLetter; // the format
        const char* pzcLayout;
        Off len, century, year, month, day, hour, minute, second, micro;
    };
    const Case cases[] = {
        {TOKEN_DATE, 'A', "MM d DD d YYYY", {2, 0, 8}, {2, 0, 4}, {2, 0, 6}, {0, 0, 0}, {1, 0, 2}, NO, NO, NO, NO},
        {TOKEN_DATE, 'B', "MM d DD d YY", {2, 0, 6}, NO, {2, 0, 4}, {0, 0, 0}, {1, 0, 2}, NO, NO, NO, NO},
        {TOKEN_DATE, 'C', "YYYY d MM d DD", {2, 0, 8}, {0, 0, 0}, {0, 0, 2}, {1, 0, 4}, {2, 0, 6}, NO, NO, NO, NO},
        {TOKEN_DATE, 'D', "YY d MM d DD", {2, 0, 6}, NO, {0, 0, 0}, {1, 0, 2}, {2, 0, 4}, NO, NO, NO, NO},
        {TOKEN_DATE, 'E', "DD d MM d YYYY", {2, 0, 8}, {2, 0, 4}, {2, 0, 6}, {1, 0, 2}, {0, 0, 0}, NO, NO, NO, NO},
        {TOKEN_DATE, 'F', "DD d MM d YY", {2, 0, 6}, NO, {2, 0, 4}, {1, 0, 2}, {0, 0, 0}, NO, NO, NO, NO},
        {TOKEN_DATE, 'G', "YYYY d DDD", {1, 0, 7}, {0, 0, 0}, {0, 0, 2}, NO, {1, 0, 4}, NO, NO, NO, NO},
        {TOKEN_DATE, 'H', "YY d DDD", {1, 0, 5}, NO, {0, 0, 0}, NO, {1, 0, 2}, NO, NO, NO, NO},
        {TOKEN_DATE, 'I', "MM DD YYYY", {0, 0, 8}, {0, 0, 4}, {0, 0, 6}, {0, 0, 0}, {0, 0, 2}, NO, NO, NO, NO},
        {TOKEN_DATE, 'J', "MM DD YY", {0, 0, 6}, NO, {0, 0, 4}, {0, 0, 0}, {0, 0, 2}, NO, NO, NO, NO},
        {TOKEN_DATE, 'K', "YYYY MM DD", {0, 0, 8}, {0, 0, 0}, {0, 0, 2}, {0, 0, 4}, {0, 0, 6}, NO, NO, NO, NO},
        {TOKEN_DATE, 'L', "YY MM DD", {0, 0, 6}, NO, {0, 0, 0}, {0, 0, 2}, {0, 0, 4}, NO, NO, NO, NO},
        {TOKEN_DATE, 'M', "DD MM YYYY", {0, 0, 8}, {0, 0, 4}, {0, 0, 6}, {0, 0, 2}, {0, 0, 0}, NO, NO, NO, NO},
        {TOKEN_DATE, 'N', "DD MM YY", {0, 0, 6}, NO, {0, 0, 4}, {0, 0, 2}, {0, 0, 0}, NO, NO, NO, NO},
        {TOKEN_DATE, 'O', "YYYY DDD", {0, 0, 7}, {0, 0, 0}, {0, 0, 2}, NO, {0, 0, 4}, NO, NO, NO, NO},
        {TOKEN_DATE, 'P', "YY DDD", {0, 0, 5}, NO, {0, 0, 0}, NO, {0, 0, 2}, NO, NO, NO, NO},
        {TOKEN_TIME, 'A', "HH t MM t SS", {0, 2, 6}, NO, NO, NO, NO, {0, 0, 0}, {0, 1, 2}, {0, 2, 4}, NO},
        {TOKEN_TIME, 'B', "HH t MM", {0, 1, 4}, NO, NO, NO, NO, {0, 0, 0}, {0, 1, 2}, NO, NO},
        {TOKEN_TIME, 'C', "HH t MM AM", {0, 1, 7}, NO, NO, NO, NO, {0, 0, 0}, {0, 1, 2}, {0, 1, 5}, NO},
        {TOKEN_TIME, 'D', "HH MM SS", {0, 0, 6}, NO, NO, NO, NO, {0, 0, 0}, {0, 0, 2}, {0, 0, 4}, NO},
        {TOKEN_TIME, 'E', "HH MM", {0, 0, 4}, NO, NO, NO, NO, {0, 0, 0}, {0, 0, 2}, NO, NO},
        {TOKEN_TIMESTAMP,
         'A',
         "YYYY d MM d DD d HH t MM t SS",
         {3, 2, 14},
         {0, 0, 0},
         {0, 0, 2},
         {1, 0, 4},
         {2, 0, 6},
         {3, 0, 8},
         {3, 1, 10},
         {3, 2, 12},
         NO},
        {TOKEN_TIMESTAMP,
         'B',
         "YYYY d MM d DD d HH t MM t SS t NNNNNN",
         {3, 3, 20},
         {0, 0, 0},
         {0, 0, 2},
         {1, 0, 4},
         {2, 0, 6},
         {3, 0, 8},
         {3, 1, 10},
         {3, 2, 12},
         {3, 3, 14}},
        {TOKEN_TIMESTAMP,
         'C',
         "YYYY MM DD HH MM SS",
         {0, 0, 14},
         {0, 0, 0},
         {0, 0, 2},
         {0, 0, 4},
         {0, 0, 6},
         {0, 0, 8},
         {0, 0, 10},
         {0, 0, 12},
         NO},
        {TOKEN_TIMESTAMP,
         'D',
         "YY MM DD HH MM SS",
         {0, 0, 12},
         NO,
         {0, 0, 0},
         {0, 0, 2},
         {0, 0, 4},
         {0, 0, 6},
         {0, 0, 8},
         {0, 0, 10},
         NO},
        {TOKEN_TIMESTAMP,
         'E',
         "YYYY MM DD HH MM SS NNNNNN",
         {0, 0, 20},
         {0, 0, 0},
         {0, 0, 2},
         {0, 0, 4},
         {0, 0, 6},
         {0, 0, 8},
         {0, 0, 10},
         {0, 0, 12},
         {0, 0, 14}},
        {TOKEN_TIMESTAMP,
         'F',
         "YY MM DD HH MM SS NNNNNN",
         {0, 0, 18},
         NO,
         {0, 0, 0},
         {0, 0, 2},
         {0, 0, 4},
         {0, 0, 6},
         {0, 0, 8},
         {0, 0, 10},
         {0, 0, 12}},
    };
    const char* const apzcDateDelim[] = {"", "-", "/."};
    const char* const apzcTimeDelim[] = {"", ":", ".:"};
    for (const Case& c : cases) {
        for (int iLen = 0; iLen < 3; iLen++) {
            std::string strD = apzcDateDelim[iLen], strT = apzcTimeDelim[iLen];
            SCOPED_TRACE(std::string(gapnameTotalToken[c.iSlot]) + "_" + c.cLetter + " delimiters of " +
                         std::to_string(iLen));
            // The layout's words: digits, the delimiters, " AM".
            // And as a loader's format text: its words, microseconds as U, the
            // 12-hour mark as TT.
            std::string strExpected, strLoad;
            std::istringstream in(c.pzcLayout);
            for (std::string strWord; in >> strWord;) {
                std::string strText = strWord == "d" ? strD : strWord == "t" ? strT : strWord;
                if (strWord == "AM") {
                    strExpected += " AM";
                    strLoad += " TT";
                } else if (strWord == "d" || strWord == "t") {
                    strExpected += strText;
                    strLoad += strText;
                } else {
                    strExpected += std::string(strWord.size(), '0');
                    strLoad += strWord == "NNNNNN" ? "UUUUUU" : strWord;
                }
            }
            auto at = [&](const Off& o) { return o.a < 0 ? 0 : o.a * iLen + o.b * iLen + o.c; };

            vrktask* ptask = vrktaskCreateNamed(gapnameTotalToken[TOKEN_ECSTASK]);
            EXPECT_EQ(
                vrktaskAddAtom(ptask, vrkatomCreateType(gapnameTotalToken[c.iSlot],
                                                        10 + (c.iSlot == TOKEN_TIME) + 2 * (c.iSlot == TOKEN_TIMESTAMP),
                                                        c.cLetter, nullptr, nullptr)),
                0);
            ochar* pcharD = ocharCreateFromFixed(strD.data(), static_cast<int>(strD.size()), 850);
            ochar* pcharT = ocharCreateFromFixed(strT.data(), static_cast<int>(strT.size()), 850);
            vrkucoreData* pd = vrkucoreDataCreate();
            uint32_t ulRc = c.iSlot == TOKEN_DATE   ? _vrkcontrolUdbDateTemplate(pd, ptask, pcharD)
                            : c.iSlot == TOKEN_TIME ? _vrkcontrolUdbTimeTemplate(pd, ptask, pcharT)
                                                    : _vrkcontrolUdbTimestampTemplate(pd, ptask, pcharD, pcharT);
            EXPECT_EQ(ulRc, 0u);
            ASSERT_NE(pd->pcTemplate, nullptr);
            EXPECT_EQ(std::string(pd->pcTemplate, static_cast<size_t>(pd->sTemplateLen)), strExpected);
            EXPECT_EQ(pd->sTemplateLen, at(c.len));
            EXPECT_EQ(pd->sPosCentury, at(c.century));
            EXPECT_EQ(pd->sPosYear, at(c.year));
            EXPECT_EQ(pd->sPosMonth, at(c.month));
            EXPECT_EQ(pd->sPosDay, at(c.day));
            EXPECT_EQ(pd->sPosHour, at(c.hour));
            EXPECT_EQ(pd->sPosMinute, at(c.minute));
            EXPECT_EQ(pd->sPosSecond, at(c.second));
            EXPECT_EQ(pd->sPosMicro, at(c.micro));
            ASSERT_NE(pd->pzcLoadFormat, nullptr);
            EXPECT_EQ(std::string(pd->pzcLoadFormat), strLoad);
            vrkucoreDataDestroy(pd);
            ocharDestroy(pcharD);
            ocharDestroy(pcharT);
            vrktaskDestroy(ptask);
        }
    }
}

// A column whose source code page has no converter is written as stored:
// its width stays that of its bytes, whichever side's converter opened.
TEST(ControlCoreData, ColumnLeftUnconvertedKeepsItsWidth)
{
    tokenInitKeyword();
    auto column = [](uint32_t ulType, uint16_t usCcsid) {
        VRKCOL* pcol = vrkcolCreate(ocharCreateFromFixed("C", 1, 850), 1, nullptr, COL_NULL);
        pcol->ulType = ulType;
        pcol->iLength = 4;
        pcol->usCcsid = usCcsid;
        return pcol;
    };
    struct Case
    {
        uint16_t usIn, usOut;
        int16_t sCharSize;
        uint32_t ulRc;
        uint32_t ulTypeOut;
    };
    const Case cases[] = {
        {4711, 1208, 1, VRKCONTROL_RC_NOT_CONVERTED, 0xE807}, // the target alone opened
        {1208, 4711, 1, VRKCONTROL_RC_NOT_CONVERTED, 0xE807}, // the source alone
        {850, 1208, 3, 0, 0xEA07},
    };
    for (const Case& c : cases) {
        vrktask* ptask = vrktaskCreateNamed(gapnameTotalToken[TOKEN_ECSTASK]);
        EXPECT_EQ(
            vrktaskAddAtom(ptask, vrkatomCreate(gapnameTotalToken[TOKEN_SOURCECOL], AT_VRKCOL, 0,
                                                reinterpret_cast<uintptr_t>(column(0x0807, c.usIn)), nullptr, nullptr)),
            0);
        EXPECT_EQ(vrktaskAddAtom(ptask,
                                 vrkatomCreate(gapnameTotalToken[TOKEN_COL], AT_VRKCOL, 0,
                                               reinterpret_cast<uintptr_t>(column(0xE807, c.usOut)), nullptr, nullptr)),
                  0);
        vrkucoreData* pd = vrkucoreDataCreate();
        EXPECT_EQ(vrktaskAddAtom(ptask, vrkatomCreate(gapnameTotalToken[TOKEN_COREDATA], AT_UCOREDATA, 0,
                                                      reinterpret_cast<uintptr_t>(pd), nullptr, nullptr)),
                  0);
        EXPECT_EQ(_vrkcontrolUdbCreateEcsCoreData(nullptr, ptask, 1), c.ulRc) << c.usIn << ">" << c.usOut;
        EXPECT_EQ(pd->sCharSize, c.sCharSize) << c.usIn << ">" << c.usOut;
        EXPECT_EQ(vrktaskGetAtom(ptask, gapnameTotalToken[TOKEN_COL])->value.pcol->ulType, c.ulTypeOut);
        vrktaskDestroy(ptask);
    }
}

// A DATE, TIME or TIMESTAMP option missing or of a letter outside its
// formats is refused with the letters it takes, and leaves no template: the
// field would otherwise be written empty in every record.
TEST(ControlTemplates, UnknownFormatIsRefusedNamingTheOption)
{
    tokenInitKeyword();
    struct Case
    {
        int iSlot;
        char cLetter; // 0: no option at all
        const char* pzcMessage;
    };
    const Case cases[] = {
        {TOKEN_DATE, 0,
         "VRKU014E INVALID LEXEME AFTER KEYWORD DATE, VALID LEXEMES ARE DATE_X WHERE X IS BETWEEN A AND P\n"},
        {TOKEN_DATE, 'Q',
         "VRKU014E INVALID LEXEME AFTER KEYWORD DATE, VALID LEXEMES ARE DATE_X WHERE X IS BETWEEN A AND P\n"},
        {TOKEN_TIME, 'F',
         "VRKU014E INVALID LEXEME AFTER KEYWORD TIME, VALID LEXEMES ARE TIME_X WHERE X IS BETWEEN A AND E\n"},
        {TOKEN_TIME, 0,
         "VRKU014E INVALID LEXEME AFTER KEYWORD TIME, VALID LEXEMES ARE TIME_X WHERE X IS BETWEEN A AND E\n"},
        {TOKEN_TIMESTAMP, 'G',
         "VRKU014E INVALID LEXEME AFTER KEYWORD TIMESTAMP, VALID LEXEMES ARE TIMESTAMP_X WHERE X IS "
         "BETWEEN A AND F\n"},
        {TOKEN_TIMESTAMP, '@',
         "VRKU014E INVALID LEXEME AFTER KEYWORD TIMESTAMP, VALID LEXEMES ARE TIMESTAMP_X WHERE X IS "
         "BETWEEN A AND F\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(gapnameTotalToken[c.iSlot]) + " " + (c.cLetter != 0 ? std::string(1, c.cLetter) : ""));
        vrktask* ptask = vrktaskCreateNamed(gapnameTotalToken[TOKEN_ECSTASK]);
        if (c.cLetter != 0) {
            int iType = 10 + (c.iSlot == TOKEN_TIME) + 2 * (c.iSlot == TOKEN_TIMESTAMP);
            EXPECT_EQ(vrktaskAddAtom(ptask,
                                     vrkatomCreateType(gapnameTotalToken[c.iSlot], iType, c.cLetter, nullptr, nullptr)),
                      0u);
        }
        vrkucoreData* pd = vrkucoreDataCreate();
        MsgsCapture capture;
        uint32_t ulRc = c.iSlot == TOKEN_DATE   ? _vrkcontrolUdbDateTemplate(pd, ptask, nullptr)
                        : c.iSlot == TOKEN_TIME ? _vrkcontrolUdbTimeTemplate(pd, ptask, nullptr)
                                                : _vrkcontrolUdbTimestampTemplate(pd, ptask, nullptr, nullptr);
        EXPECT_EQ(ulRc, VRKCONTROL_RC_DATE_LAYOUT);
        EXPECT_EQ(capture.text(), c.pzcMessage);
        EXPECT_EQ(pd->sTemplateLen, 0);
        EXPECT_EQ(pd->pcTemplate, nullptr);
        vrkucoreDataDestroy(pd);
        vrktaskDestroy(ptask);
    }
}

// Options whose values the converters cannot write are refused by the format
// step with VRKU456E: a delimiter of more than one byte (reason 1), a
// separator of more than one (reason 2), and a decimal point that is not one
// byte (reason 3).
TEST_F(ControlStep, DelimiterAndDecimalPointMustBeOneByte)
{
    parmlibInteger(TOKEN_LOCAL, EBCDIC_YES);
    EXPECT_EQ(run("GLOBAL DB2 NO;\nUNLOAD TABLESPACE DATATS\n  SELECT C FROM DB2INST1.ALLT;\n"
                  "  FORMAT DELIMITED DELIM 'ab';\n"),
              VRKCONTROL_RC_DELIMITED)
        << strPrinted;
    EXPECT_EQ(strMessages, "VRKU456E INVALID PARAMETER FOR DELIMITED FORMAT (REASON CODE 1)\n");
    EXPECT_EQ(selects(unloads()[0])[0]->ulFlags & F_INVALID, F_INVALID);
    EXPECT_EQ(run("GLOBAL DB2 NO;\nUNLOAD TABLESPACE DATATS\n  SELECT C FROM DB2INST1.ALLT;\n"
                  "  FORMAT DELIMITED SEP ';;';\n"),
              VRKCONTROL_RC_DELIMITED)
        << strPrinted;
    EXPECT_EQ(strMessages, "VRKU456E INVALID PARAMETER FOR DELIMITED FORMAT (REASON CODE 2)\n");

    vrkatomDestroy(vrktaskRemoveAtom(args.ptaskParmlib, gapnameTotalToken[TOKEN_DECIMAL]));
    EXPECT_EQ(
        vrktaskAddAtom(args.ptaskParmlib, vrkatomCreateChar(gapnameTotalToken[TOKEN_DECIMAL],
                                                            ocharCreateFromFixed("..", 2, 850), nullptr, nullptr)),
        0);
    EXPECT_EQ(run("GLOBAL DB2 NO;\nUNLOAD TABLESPACE DATATS\n  SELECT D FROM DB2INST1.ALLT;\n  FORMAT ASC;\n"),
              VRKCONTROL_RC_DELIMITED)
        << strPrinted;
    EXPECT_EQ(strMessages, "VRKU456E INVALID PARAMETER FOR DELIMITED FORMAT (REASON CODE 3)\n");
}

// A partition number of the instance's list that no set can hold is refused
// before a set is sized by it.
TEST_F(ControlStep, HugePartitionNumberIsRefusedBeforeSizing)
{
    vrkatom* patomNodes = vrktaskGetAtom(args.ptaskParmlib, gapnameTotalToken[TOKEN_NODES]);
    ASSERT_NE(patomNodes, nullptr);
    static_cast<db2utilNodeEntry*>(patomNodes->value.pv)[2].iPartition = 0x7FFFFFF0;
    parmlibInteger(TOKEN_LOCAL, EBCDIC_YES);
    EXPECT_EQ(run("GLOBAL DB2 NO;\nUNLOAD TABLESPACE USERSPACE1\n  SELECT * FROM DB2INST1.DEPT;\n  FORMAT DEL;\n"),
              VRKCONTROL_RC_PARTITION);
    EXPECT_EQ(strMessages, "VRKU011E PARTITION NUMBER OUT OF RANGE\n");
}

// A SCHEME value that no keyword gives stands for LOCALE, the user's code
// pages (here those of the service's local group).
TEST_F(ControlStep, UnknownSchemeStandsForLocale)
{
    ocnvftSetExternal(nullptr, 850, 850, 1200);
    parmlibInteger(TOKEN_SCHEME, 0x123456);
    ASSERT_EQ(run("GLOBAL DB2 NO;\nUNLOAD TABLESPACE USERSPACE1\n  SELECT * FROM DB2INST1.DEPT;\n  FORMAT DEL;\n"), 0u)
        << strPrinted;
    vrkatom* patom = atom(selects(unloads()[0])[0], TOKEN_CCSID);
    ASSERT_NE(patom, nullptr);
    EXPECT_EQ(patom->value.aus[0], 850);
    EXPECT_EQ(patom->value.aus[1], 850);
    EXPECT_EQ(patom->value.aus[2], 1200);
}

// A LOAD option of the slot with the text, and a list owning the options.
static vrkatom* _loadOption(int iSlot, const char* pzc)
{
    return vrkatomCreateChar(gapnameTotalToken[iSlot], ocharCreateFromFixed(pzc, static_cast<int>(strlen(pzc)), 850),
                             nullptr, nullptr);
}

static olist* _loadOptionList(std::vector<vrkatom*> v)
{
    olist* plist = olistCreateRef([](void* p) -> void* { return vrkatomClone(static_cast<vrkatom*>(p)); },
                                  [](void* p) { vrkatomDestroy(static_cast<vrkatom*>(p)); });
    for (vrkatom* p : v)
        olistAppend(plist, olistCreateRefItem(plist, OLIST_REF_OWNED, p));
    return plist;
}

// The LOAD options: a named option of the task replaces the inherited one of
// that name, the owner's free items come first, the order of each group kept.
TEST_F(ControlStep, LoadOptionsMergeDownTheTree)
{
    auto opt = _loadOption;
    auto list = _loadOptionList;
    vrktask* ptaskOwner = vrktaskCreateNamed(gapnameTotalToken[TOKEN_UNLOAD]);
    vrktask* ptask = vrktaskCreateNamed(gapnameTotalToken[TOKEN_SELECT]);
    EXPECT_EQ(vrktaskAddAtom(ptaskOwner,
                             vrkatomCreateDoubleList(gapnameTotalToken[TOKEN_LOADOPT_DATA],
                                                     list({opt(TOKEN_LOADOPT_MISC, "Y"), opt(TOKEN_RESUME, "RESUME NO"),
                                                           opt(TOKEN_REPLACE, "REPLACE")}),
                                                     list({opt(TOKEN_RESUME, "RESUME YES")}), nullptr, nullptr)),
              0);
    EXPECT_EQ(vrktaskAddAtom(
                  ptask, vrkatomCreateDoubleList(gapnameTotalToken[TOKEN_LOADOPT_DATA],
                                                 list({opt(TOKEN_RESUME, "RESUME YES"), opt(TOKEN_LOADOPT_MISC, "X")}),
                                                 list({}), nullptr, nullptr)),
              0);
    EXPECT_EQ(vrktaskAddSubTask(ptaskOwner, ptask), 0);
    EXPECT_EQ(_vrkcontrolMergeLoadOption(nullptr, ptask), 0u);
    vrkatom* patomText = atom(ptask, TOKEN_LOADOPT);
    ASSERT_NE(patomText, nullptr);
    EXPECT_EQ(ctlText(patomText->value.apchar[0]), "Y REPLACE RESUME YES X ");
    EXPECT_EQ(ctlText(patomText->value.apchar[1]), "RESUME YES ");
    vrkatom* patomData = atom(ptask, TOKEN_LOADOPT_DATA);
    EXPECT_EQ(patomData->value.aplist[0]->iItemCount, 4);
    vrktaskDestroy(ptaskOwner);
}

// Memory that runs out while the options merge fails the step with VRK0666F:
// an option left out would change how the file loads. Each allocation fails
// in turn, in a child.
TEST_F(ControlStep, LoadOptionsThatMemoryCutsFailTheMerge)
{
    auto opt = _loadOption;
    auto list = _loadOptionList;
    auto run = [&] {
        failallocSuspend();
        vrktask* ptaskOwner = vrktaskCreateNamed(gapnameTotalToken[TOKEN_UNLOAD]);
        vrktask* ptask = vrktaskCreateNamed(gapnameTotalToken[TOKEN_SELECT]);
        EXPECT_EQ(vrktaskAddAtom(ptaskOwner, vrkatomCreateDoubleList(
                                                 gapnameTotalToken[TOKEN_LOADOPT_DATA],
                                                 list({opt(TOKEN_LOADOPT_MISC, "Y"), opt(TOKEN_RESUME, "RESUME NO"),
                                                       opt(TOKEN_REPLACE, "REPLACE")}),
                                                 list({opt(TOKEN_RESUME, "RESUME YES")}), nullptr, nullptr)),
                  0u);
        EXPECT_EQ(vrktaskAddAtom(ptask, vrkatomCreateDoubleList(
                                            gapnameTotalToken[TOKEN_LOADOPT_DATA],
                                            list({opt(TOKEN_RESUME, "RESUME YES"), opt(TOKEN_LOADOPT_MISC, "X")}),
                                            list({opt(TOKEN_LOADOPT_MISC, "Z")}), nullptr, nullptr)),
                  0u);
        EXPECT_EQ(vrktaskAddSubTask(ptaskOwner, ptask), 0u);
        auto pcapture = std::make_unique<PrintCapture>();
        failallocResume();
        FailallocRun result;
        result.ulRc = _vrkcontrolMergeLoadOption(nullptr, ptask);
        failallocDisarm();
        result.strMessages = pcapture->messages();
        if (result.ulRc == 0) {
            vrkatom* patomText = atom(ptask, TOKEN_LOADOPT);
            result.strResult = ctlText(patomText->value.apchar[0]) + "|" + ctlText(patomText->value.apchar[1]);
        }
        vrktaskDestroy(ptaskOwner);
        return result;
    };
    FailallocTally tally;
    ASSERT_GT(failallocSweepForked(run, 200, &tally), 0) << failallocTallyText(tally);
    EXPECT_GT(tally.ulRuns, 0u);
    EXPECT_EQ(tally.ulCrashes, 0u) << tally.strFirst;
    EXPECT_EQ(tally.ulSilent, 0u) << tally.strFirst;
    EXPECT_EQ(tally.ulNoMessage, 0u) << tally.strFirst;
    EXPECT_EQ(tally.ulLeaks, 0u) << tally.strFirst;
}

// A SELECT's own LOADOPT clause replaces all it would inherit.
TEST_F(ControlStep, LoadOptionsOfASelectReplaceTheInheritedOnes)
{
    ASSERT_EQ(run("UNLOAD TABLESPACE USERSPACE1\n  SELECT * FROM DB2INST1.DEPT;\n"
                  "  FORMAT DEL LOADFILE(\"ld\") LOADOPT(REPLACE);\n"),
              0u)
        << strPrinted;
    vrktask* ps = selects(unloads()[0])[0];
    EXPECT_EQ(atom(ps, TOKEN_LOADOPT_FORMAT), nullptr);
    vrkatom* patomText = atom(ps, TOKEN_LOADOPT);
    ASSERT_NE(patomText, nullptr);
    EXPECT_EQ(ctlText(patomText->value.apchar[0]).rfind("REPLACE ", 0), 0u);
    EXPECT_EQ(ctlText(patomText->value.apchar[1]), "");
    vrkatom* patomData = atom(ps, TOKEN_LOADOPT_DATA);
    ASSERT_NE(patomData, nullptr);
    EXPECT_EQ(patomData->value.aplist[0]->iItemCount, 1);
    EXPECT_EQ(patomData->value.aplist[1]->iItemCount, 0);
    // With LOADFILE the LOAD word says where indicators stand: BEFORE.
    EXPECT_EQ(integer(ps, TOKEN_LOAD), 0x60000000);
}

// An UNLOAD from a backup with more SELECTs than MAXSELECTS becomes several,
// each with its BACKUP task and at most MAXSELECTS SELECTs, in order.
TEST(ControlMaxSelects, BackupUnloadIsSplitIntoGroups)
{
    tokenInitKeyword();
    for (int iSelects : {7, 6, 3}) {
        SCOPED_TRACE(iSelects);
        vrktask* ptaskGlobal = vrktaskCreateNamed(gapnameTotalToken[TOKEN_GLOBAL]);
        EXPECT_EQ(
            vrktaskAddAtom(ptaskGlobal, vrkatomCreateInteger(gapnameTotalToken[TOKEN_MAXSELECTS], 3, nullptr, nullptr)),
            0);
        vrktask* ptaskUnload = vrktaskCreateNamed(gapnameTotalToken[TOKEN_UNLOAD]);
        EXPECT_EQ(vrktaskAddAtom(ptaskUnload, vrkatomCreateInteger(gapnameTotalToken[TOKEN_LOCK], 1, nullptr, nullptr)),
                  0);
        EXPECT_EQ(vrktaskAddSubTask(ptaskUnload, vrktaskCreateNamed(gapnameTotalToken[TOKEN_BACKUP])), 0);
        for (int i = 0; i < iSelects; i++) {
            vrktask* ps = vrktaskCreateNamed(gapnameTotalToken[TOKEN_SELECT]);
            EXPECT_EQ(vrktaskAddAtom(ps, vrkatomCreateInteger(gapnameTotalToken[TOKEN_MAXROWS], i, nullptr, nullptr)),
                      0);
            EXPECT_EQ(vrktaskAddSubTask(ptaskUnload, ps), 0);
        }
        EXPECT_EQ(vrktaskAddSubTask(ptaskGlobal, ptaskUnload), 0);
        EXPECT_EQ(_vrkcontrolUdbCheckMaxSelects(ptaskGlobal), 0u);
        std::string strShape;
        for (vrktask* pu = static_cast<vrktask*>(vrktaskGetSubTasks(ptaskGlobal)->pitemTop); pu != nullptr;
             pu = pu->next) {
            EXPECT_EQ(pu->ptaskOwner, ptaskGlobal);
            EXPECT_NE(vrktaskGetAtom(pu, gapnameTotalToken[TOKEN_LOCK]), nullptr);
            strShape += "[";
            for (vrktask* ps = static_cast<vrktask*>(vrktaskGetSubTasks(pu)->pitemTop); ps != nullptr; ps = ps->next)
                strShape += ps->pname == gapnameTotalToken[TOKEN_BACKUP]
                                ? std::string("B")
                                : std::to_string(vrktaskGetAtom(ps, gapnameTotalToken[TOKEN_MAXROWS])->value.i);
            strShape += "]";
        }
        const char* pzcShape = iSelects == 7 ? "[B012][B345][B6]" : iSelects == 6 ? "[B012][B345]" : "[B012]";
        EXPECT_EQ(strShape, pzcShape);
        vrktaskDestroy(ptaskGlobal);
    }
}

// Held-back messages and the framed SELECT text.
TEST(ControlMessages, FramedTextAndDiscardedMessages)
{
    tokenInitKeyword();
    vrkcontrolRazMsgs(nullptr, nullptr);
    std::string strText = "SELECT   EMPNO,LASTNAME , FIRSTNME, MIDINIT, WORKDEPT, PHONENO, HIREDATE, JOB, EDLEVEL, "
                          "SEX FROM DB2INST1.EMPLOYEE";
    ochar* pchar = ocharCreateFromFixed(strText.data(), static_cast<int>(strText.size()), 850);
    PrintCapture capture;
    vrkcontrolPrintFormatedMsgs(pchar);
    ocharDestroy(pchar);
    pchar = ocharCreateFromFixed("", 0, 850);
    vrkcontrolPrintFormatedMsgs(pchar);
    ocharDestroy(pchar);
    std::string strOut;
    for (std::istringstream in(capture.text()); std::getline(in, strText);)
        if (strText.rfind("         - ", 0) == 0)
            strOut += strText + "\n";
    // Re-flowed lexeme by lexeme with single blanks, cut every 67 bytes.
    std::string strFlowed = "SELECT EMPNO,LASTNAME , FIRSTNME, MIDINIT, WORKDEPT, PHONENO, HIREDATE, JOB, EDLEVEL, SEX "
                            "FROM DB2INST1.EMPLOYEE";
    EXPECT_EQ(strOut, framed(strFlowed.substr(0, 67)) + framed(strFlowed.substr(67)));
}

// A converter that this ICU cannot open: the column is written without
// conversion, the user is told, and the run's return code shows it.
TEST_F(ControlStep, ColumnThatCannotBeConvertedRaisesTheReturnCode)
{
    parmlibInteger(TOKEN_LOCAL, EBCDIC_YES);
    uint32_t ulRc = run("GLOBAL DB2 NO;\nUNLOAD TABLESPACE DATATS\n  SELECT I, G FROM DB2INST1.ALLT;\n"
                        "  FORMAT DSNTIAUL CCSID(930, 300);\n");
    EXPECT_EQ(ulRc, VRKCONTROL_RC_NOT_CONVERTED) << strPrinted;
    EXPECT_EQ(strMessages, "VRKU360E ERROR WHILE OPENING CONVERTER FOR CCSID 300\n"
                           "VRKU361W COLUMN G WILL NOT BE CONVERTED\n");
    vrktask* ps = selects(unloads()[0])[0];
    EXPECT_EQ(ps->ulFlags & F_INVALID, 0u);
    // No 0x0200: the converter of the column does not convert.
    EXPECT_EQ(describeColumns(ps), "I 0002>e002 len 4 ccsid 0 null 4 value 0 flags 80000\n"
                                   "G 080d>e80d len 4 ccsid 300 null 8 value 0 flags 0\n");
}

// A select-list constant that the unload cannot prepare once per unit (here
// the NULL constant, which has no value) is refused by the check, so that its
// SELECT goes to DB2 or is refused now rather than failing at the first row.
TEST_F(ControlStep, ConstantTheUnloadCannotPrepareIsRefused)
{
    ASSERT_EQ(run("UNLOAD TABLESPACE USERSPACE1\n  SELECT * FROM DB2INST1.DEPT;\n  FORMAT DEL;\n"), 0u);
    vrktask* ps = vrktaskCreateNamed(gapnameTotalToken[TOKEN_SELECT]);
    EXPECT_EQ(vrktaskAddAtom(ps, vrkatomClone(atom(selects(unloads()[0])[0], TOKEN_COLTABLE))), 0);
    ochaine* pchaine = ochaineCreate(0, nullptr, vrkcolDestroyChaineItem);
    ochaineAppend(pchaine, vrkcolCreate(nullptr, 1, vrknodeCreateNull(nullptr, nullptr), 0));
    EXPECT_EQ(vrktaskAddAtom(ps, vrkatomCreate(gapnameTotalToken[TOKEN_SELECT], AT_OCHAINE, 0,
                                               reinterpret_cast<uintptr_t>(pchaine), nullptr, nullptr)),
              0);
    PrintCapture capture;
    EXPECT_EQ(vrkcontrolSelectClause(pcontrol, ps), VRKCONTROL_RC_SELECT_LIST);
    EXPECT_EQ(capture.messages(), "VRKU386E UNSUPPORTED EXPRESSION IN SELECT CLAUSE. ATTEMPT WITH DB2 PROCESSING.\n");
    vrktaskDestroy(ps);
}
