// The control-statement parser driven over whole control texts: each case prints
// what a reader of the run would see (the messages, the task tree and the pair
// (result, maximum return code)) and checks the parts that matter. Set
// ZAL_CONTROL_TEXT to a file name to have the driver print a text of your own.
#include "failalloc.h"
#include "print_capture.h"
#include "task_picture.h"

#include "obf.h"
#include "ochaine.h"
#include "ochar.h"
#include "olist.h"
#include "omsgs.h"
#include "ostack.h"
#include "ostream.h"
#include "oyacc.h"
#include "vrk3token.h"
#include "vrk3udb.h"
#include "vrk3yacc.h"
#include "vrkatom.h"
#include "vrkcol.h"
#include "vrktask.h"

#include <gtest/gtest.h>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Turns a slot number into its entry of gapnameTotalToken. Task and atom names are compared by
// address throughout these tests: EXPECT_EQ on two const char* compares pointers, so an expected
// name has to come from here and not from a string literal.
const char* tok(int iSlot)
{
    return gapnameTotalToken[iSlot];
}

// What one parse leaves: the binding's results and what was printed.
struct Parse
{
    // Both numbers start at -1, so a Parse that was never filled in cannot be taken for a success,
    // which is 0.
    int iResult = -1;
    int32_t iMaxRc = -1;
    vrktask* ptask = nullptr;       // GLOBAL task of a control text
    vrkatom* patomResult = nullptr; // LOADOPT_DATA of a LOADOPT text
    const char* pnameResult = nullptr;
    std::string strMessages; // messages of the control statements
    std::string strDump;     // tree dump and each SELECT's deferred messages
    std::string strPrinted;  // all the parse wrote, traces included
};

// The length comes from iSizeUsed, not from a terminating zero. A null pointer gives "(none)" and
// an ochar of length 0 gives "", so a printed picture tells a missing value from an empty one.
std::string _text(const ochar* pchar)
{
    return pchar == nullptr ? std::string("(none)") : std::string(ocharGetBuffer(pchar), pchar->iSizeUsed);
}

// Lines for what the atom dump shows only as addresses: output files and LOB paths.
void _describeItems(vrktask* ptask, std::string& str)
{
    // A task without an OUTPUT atom adds no line of its own, but its sub-tasks are still visited
    // below.
    if (vrkatom* patom = vrktaskGetAtom(ptask, tok(TOKEN_OUTPUT)))
        for (udbOutFile* p = static_cast<udbOutFile*>(patom->value.plist->pitemTop); p != nullptr; p = p->next) {
            char ac[160];
            // snprintf cuts the line at 159 characters, so a very long file or host name shortens
            // the picture and does not overrun ac. For FOR PARTS(1, 3:5) the line ends in "parts 6
            // bits 4 set". The part field is read without a null test: an element written without
            // FOR PARTS still has one, with no bit set.
            std::snprintf(ac, sizeof(ac), "  OUTPUT FILE %s flags %u host %s parts %u bits %u set",
                          _text(p->pcharFileName).c_str(), p->ulFlags, _text(p->pcharHostName).c_str(),
                          p->pbfParts->ulFieldLen, obfGetNbSet(p->pbfParts));
            str += ac;
            // Directories are appended to str directly, outside the 160 bytes of ac, so their
            // number and length are not limited here. An element without a HOST directory list has
            // a null plistDirs and skips the loop.
            for (olistRefItem* pref = p->plistDirs ? static_cast<olistRefItem*>(p->plistDirs->pitemTop) : nullptr;
                 pref != nullptr; pref = pref->next)
                str += " dir " + _text(static_cast<ochar*>(pref->pRef));
            str += "\n";
        }
    // This loop serves as an "if": nothing advances pchaine, and the break below leaves after one
    // pass over the children. Without that break a task with sub-tasks would be described forever.
    for (ochaine* pchaine = vrktaskGetSubTasks(ptask); pchaine != nullptr;) {
        for (vrktask* psub = static_cast<vrktask*>(pchaine->pitemTop); psub != nullptr; psub = psub->next)
            _describeItems(psub, str);
        break;
    }
}

// The flags and deferred messages of every SELECT, in tree order.
void _describeDefered(vrktask* ptask, std::string& str)
{
    // The flags line is printed for a SELECT even when the flags are 0, so the dump also shows
    // which SELECTs raised nothing.
    if (ptask->pname == gapnameTotalToken[TOKEN_SELECT])
        str += "  SELECT flags " + std::to_string(ptask->ulFlags) + "\n";
    // The stack is null for a task that deferred nothing. Index 0 holds the message issued first,
    // and the messages carry their own line ends, so none is added.
    if (ptask->pstackDefered != nullptr)
        for (uint32_t ul = 0; ul < ostackGetCount(ptask->pstackDefered); ul++)
            str += std::string("  DEFERRED ") + static_cast<const char*>(ostackGetAt(ptask->pstackDefered, ul));
    // Children come after the task's own lines, which gives the order of the control text for
    // SELECTs of one block.
    if (ochaine* pchaine = vrktaskGetSubTasks(ptask))
        for (vrktask* psub = static_cast<vrktask*>(pchaine->pitemTop); psub != nullptr; psub = psub->next)
            _describeDefered(psub, str);
}

// LOB path lists are not owned by their atoms: they live for the run.
void _freeLobLists(vrktask* ptask)
{
    // This has to run while the tree still stands, before vrktaskDestroy, because the lists are
    // found through the atoms. A list is destroyed as soon as it is met, so two atoms of one tree
    // must not share it; a clone of a LOB atom does share it and has to be gone by then.
    if (vrkatom* patom = vrktaskGetAtom(ptask, tok(TOKEN_LOB))) {
        olist* plist = patom->value.plist;
        // Reading pref->next after the destroy is sound: what was released is the path that pRef
        // points to, not the list item itself.
        for (olistRefItem* pref = static_cast<olistRefItem*>(plist->pitemTop); pref != nullptr; pref = pref->next)
            udbLobPathDestroy(static_cast<udbLobPath*>(pref->pRef));
        // The list goes last, since the loop above needs its items to reach the paths.
        olistDestroy(plist);
    }
    if (ochaine* pchaine = vrktaskGetSubTasks(ptask))
        for (vrktask* psub = static_cast<vrktask*>(pchaine->pitemTop); psub != nullptr; psub = psub->next)
            _freeLobLists(psub);
}

// Fixture around one parse at a time. parse() leaves its outcome in run and returns a reference to
// it, the helpers sub(), str() and integer() read the tree it holds, and TearDown() releases it. A
// test that parses more than once must call TearDown() between parses, because parse() overwrites
// run without releasing what it held.
class ControlParse : public ::testing::Test
{
protected:
    // Runs once for the suite and not once per test, ahead of the first parse.
    static void SetUpTestSuite() { tokenInitKeyword(); }

    // Called by the test framework after each test and also by hand between two parses. It leaves
    // the released pointers in run, so a caller by hand must reset run, or parse again at once,
    // before the framework calls it a second time.
    void TearDown() override
    {
        if (run.ptask != nullptr) {
            // The LOB lists go first: their atoms do not own them, and once the tree is destroyed
            // nothing leads to them any more.
            _freeLobLists(run.ptask);
            vrktaskDestroy(run.ptask);
        }
        // There is no null test here, so vrkatomDestroy has to accept null: run holds no LOADOPT
        // result before a parse or after a reset.
        vrkatomDestroy(run.patomResult);
    }

    // Parses the text as db2zal parses a control file, then prints the outcome.
    const Parse& parse(const std::string& strText, const char* pzcCase = "", const char* pzcTraces = nullptr)
    {
        // Forgets the previous outcome without releasing it. This also clears pointers that a
        // TearDown() by hand has left dangling.
        run = Parse();
        // The size is handed over explicitly, so the text may be empty: the case "empty text" goes
        // through here with size 0 and comes back as (1, 8).
        ostream* pstream = ostreamCreateFromBuffer(strText.data(), static_cast<int32_t>(strText.size()));
        oyacc yacc;
        {
            // The capture lives for this block alone. It must end before the second capture below
            // starts and before the final printf, which is meant for the real output.
            PrintCapture capture;
            // omsgsInitTraceSelection wants a writable buffer, hence the copy. It stays in scope
            // until the selection has been destroyed at the end of the block.
            std::string strTraces = pzcTraces ? pzcTraces : "";
            if (pzcTraces != nullptr) {
                EXPECT_EQ(omsgsInitTraceSelection(strTraces.data()), 0);
            }
            // EXPECT and not ASSERT, because the ASSERT macros return without a value and this
            // function returns one. The arguments are the same as in the test of failed
            // allocations below; change both together, or the two no longer parse under the same
            // conditions.
            EXPECT_EQ(oyaccInitItemized(&yacc, aplexContextDefUdb, pstream, '\'', '"', '.', 1208, 1208, 1200, 1), 0u);
            run.iResult = vrk3yyparse(&yacc);
            // Two views of one capture: the messages alone, which the cases compare word for word,
            // and all that was printed, which is where the generator trace is looked for.
            run.strMessages = capture.messages();
            run.strPrinted = capture.text();
            if (pzcTraces != nullptr)
                omsgsDestroyTraceSelection();
        }
        // The results have to be copied out before oyaccDelete. The tree and the LOADOPT atom
        // outlive the parser and belong to run from here on.
        run.iMaxRc = yacc.iMaxRc;
        run.ptask = yacc.ptaskResult;
        run.patomResult = static_cast<vrkatom*>(yacc.pResult);
        run.pnameResult = yacc.pnameResult;
        oyaccDelete(&yacc);

        {
            // The dump is written through the trace service, so $TASK has to be selected for it to
            // appear. It gets a capture of its own, after the parse, so that it does not mix with
            // strMessages.
            PrintCapture capture;
            char acSelection[] = "$TASK ";
            EXPECT_EQ(omsgsInitTraceSelection(acSelection), 0);
            // Either result may be missing: a LOADOPT text gives no task, and a failed parse may
            // give neither. The dump then stays empty.
            if (run.ptask != nullptr)
                vrktaskTraceMsgsService(run.ptask, "$TASK");
            if (run.patomResult != nullptr)
                vrkatomPrintServices(run.patomResult, "$TASK");
            omsgsDestroyTraceSelection();
            run.strDump = capture.text();
        }
        // These two build strings and print nothing, so they can append to strDump after the
        // capture has ended.
        if (run.ptask != nullptr) {
            _describeItems(run.ptask, run.strDump);
            _describeDefered(run.ptask, run.strDump);
        }
        std::printf(
            "=== %s\n--- text\n%s\n--- messages\n%s--- tree\n%s--- (result, maximum return code) = (%d, %d)\n\n",
            pzcCase, strText.c_str(), run.strMessages.c_str(), run.strDump.c_str(), run.iResult, run.iMaxRc);
        // The reference is to the fixture's own run, so the next parse() changes what it shows. A
        // caller that compares two parses has to copy what it needs from the first.
        return run;
    }

    // The sub-task of the GLOBAL task at a position, and so on down.
    vrktask* sub(vrktask* ptask, int iIndex)
    {
        // Index 0 is the first child, so sub(sub(ptask, 0), 1) is the second child of the first
        // block. A task without children, or an index past the last one, gives null, which is why
        // callers test the result before using it.
        ochaine* pchaine = vrktaskGetSubTasks(ptask);
        vrktask* psub = pchaine ? static_cast<vrktask*>(pchaine->pitemTop) : nullptr;
        while (psub != nullptr && iIndex-- > 0)
            psub = psub->next;
        return psub;
    }
    std::string str(vrktask* ptask, int iSlot)
    {
        // "(no atom)" means the clause is not in the task, while "(none)" from _text means the
        // atom is there with a null string. A failed comparison thus says which of the two
        // happened.
        vrkatom* patom = vrktaskGetAtom(ptask, tok(iSlot));
        return patom == nullptr ? std::string("(no atom)") : _text(patom->value.pchar);
    }
    int32_t integer(vrktask* ptask, int iSlot)
    {
        // A missing atom reads as -1. No test here expects -1 as a stored value, so the two cannot
        // be confused.
        vrkatom* patom = vrktaskGetAtom(ptask, tok(iSlot));
        return patom == nullptr ? -1 : patom->value.i;
    }

    // Owns the task tree and the LOADOPT atom of the last parse until TearDown().
    Parse run;
};

// Cases whose point is the messages and the pair the callers judge.
struct Case
{
    const char* pzcName;
    const char* pzcText;
    // The two numbers are independent. "DB2 XX" recovers and gives (0, 8), a SELECT without its
    // semicolon gives (1, 0), and a duplicate keyword is reported with a message yet leaves (0,
    // 0). A caller has to look at both.
    int iResult;
    int32_t iMaxRc;
    // The whole text of the messages, compared for equality: a changed word, position or order in
    // the message catalogue shows up here.
    const char* pzcMessages;
};

// Positions in the messages are (line, column), counted from 1, with the end one column past the
// item. In "GLOBAL DB2 XX" the word XX fills columns 12 and 13 and is reported as (1,12) to
// (1,14). Texts are parsed exactly as written, so adding a blank to one moves the columns expected
// next to it. Both tests below walk this table, one for the outcome and one for leaks, so a new
// entry is covered by both.
const Case cases[] = {
    {"empty text", "", 1, 8,
     "VRKU010I ITEM STARTING AT (1,1) ENDING AT(1,1)\nVRKU022E INVALID LEXEME.\n"
     "VRKU017E INVALID LEXEME. VALID LEXEME(S) MAY BE GLOBAL, LOADOPT, UNLOAD\n"},
    // The item named is the word in error, not what recovery popped before it.
    {"DB2 XX: the bad word is dropped and the parse goes on", "GLOBAL DB2 XX LOCK NO;\nUNLOAD TABLESPACE TS1;\n", 0, 8,
     "VRKU010I ITEM STARTING AT (1,12) ENDING AT(1,14)\n"
     "VRKU014E INVALID LEXEME AFTER KEYWORD DB2, VALID LEXEMES ARE YES,NO,FORCE\n"
     "VRKU490I TEXT IN ERROR: \"XX\"\n"},
    // One mistake, one report: the fall back to the statement says no more.
    {"two bad words in a row fall back to the statement", "GLOBAL DB2 XX YY;\nUNLOAD TABLESPACE TS1;\n", 1, 8,
     "VRKU010I ITEM STARTING AT (1,12) ENDING AT(1,14)\n"
     "VRKU014E INVALID LEXEME AFTER KEYWORD DB2, VALID LEXEMES ARE YES,NO,FORCE\n"
     "VRKU490I TEXT IN ERROR: \"XX\"\n"},
    {"two mistakes apart are each told",
     "GLOBAL DB2 XX LOCK NO;\nUNLOAD TABLESPACE TS1\n  SELECT * FROM T;\n  FORMAT CSV;\n", 1, 8,
     "VRKU010I ITEM STARTING AT (1,12) ENDING AT(1,14)\n"
     "VRKU014E INVALID LEXEME AFTER KEYWORD DB2, VALID LEXEMES ARE YES,NO,FORCE\n"
     "VRKU490I TEXT IN ERROR: \"XX\"\n"
     "VRKU010I ITEM STARTING AT (4,10) ENDING AT(4,13)\n"
     "VRKU014E INVALID LEXEME AFTER KEYWORD FORMAT, VALID LEXEMES ARE DELIMITED, DEL, ASC, IXF, DSNTIAUL\n"
     "VRKU490I TEXT IN ERROR: \"CSV\"\n"},
    // A misspelt keyword is named where it stands, with the words it may be.
    {"UNLOAD TABLESPCE", "UNLOAD TABLESPCE TS1\n  SELECT * FROM T;\n  FORMAT DEL;\n", 1, 8,
     "VRKU010I ITEM STARTING AT (1,8) ENDING AT(1,17)\n"
     "VRKU014E INVALID LEXEME AFTER KEYWORD UNLOAD, VALID LEXEMES ARE TABLESPACE, DATABASE\n"
     "VRKU490I TEXT IN ERROR: \"TABLESPCE\"\n"},
    {"FORMAT DELIMTED", "UNLOAD TABLESPACE TS1\n  SELECT * FROM T;\n  OUTPUT(\"f\") FORMAT DELIMTED;\n", 1, 8,
     "VRKU010I ITEM STARTING AT (3,22) ENDING AT(3,30)\n"
     "VRKU014E INVALID LEXEME AFTER KEYWORD FORMAT, VALID LEXEMES ARE DELIMITED, DEL, ASC, IXF, DSNTIAUL\n"
     "VRKU490I TEXT IN ERROR: \"DELIMTED\"\n"},
    {"GLOBAL directly followed by ;", "GLOBAL;\nUNLOAD TABLESPACE TS1;\n", 1, 8,
     "VRKU010I ITEM STARTING AT (1,7) ENDING AT(1,8)\nVRKU022E INVALID LEXEME.\nVRKU490I TEXT IN ERROR: \";\"\n"
     "VRKU017E INVALID LEXEME. VALID LEXEME(S) MAY BE CONNECT, DB2, FILEMAXSIZE, HEADER, LOCK, MAXRC, MAXTASK, NBCPU, "
     "OPTIONS, QUIESCE, QUIESCECAT, SIZELIMIT, USING\n"},
    {"PART(1000)", "UNLOAD TABLESPACE TS1 PART(1000);", 1, 8,
     "VRKU010I ITEM STARTING AT (1,28) ENDING AT(1,32)\nVRKU011E PARTITION NUMBER OUT OF RANGE\nVRKU490I TEXT IN "
     "ERROR: \"1000\"\n"},
    {"PART(5:3)", "UNLOAD TABLESPACE TS1 PART(5:3);", 1, 8,
     "VRKU010I ITEM STARTING AT (1,28) ENDING AT(1,31)\nVRKU016E PART() STATEMENT SYNTAX IS INVALID\nVRKU490I TEXT IN "
     "ERROR: \"5:3\"\n"},
    {"PART(5:1000)", "UNLOAD TABLESPACE TS1 PART(5:1000);", 1, 8,
     "VRKU010I ITEM STARTING AT (1,28) ENDING AT(1,34)\nVRKU011E PARTITION NUMBER OUT OF RANGE\nVRKU490I TEXT IN "
     "ERROR: \"5:1000\"\n"},
    {"FOR PARTS with a partition beyond 999 is refused, not sized",
     "UNLOAD TABLESPACE TS1 OUTPUT(\"f\" FOR PARTS(2, 4000000));", 1, 8,
     "VRKU010I ITEM STARTING AT (1,47) ENDING AT(1,54)\nVRKU011E PARTITION NUMBER OUT OF RANGE\nVRKU490I TEXT IN "
     "ERROR: \"4000000\"\n"},
    {"FOR PARTS range 4:2", "UNLOAD TABLESPACE TS1 OUTPUT(\"f\" FOR PARTS(4:2));", 1, 8,
     "VRKU010I ITEM STARTING AT (1,44) ENDING AT(1,47)\nVRKU016E PARTS() STATEMENT SYNTAX IS INVALID\nVRKU490I TEXT IN "
     "ERROR: \"4:2\"\n"},
    {"TARGET KEYS PARTS(1000)", "UNLOAD TABLESPACE TS1 SELECT * FROM T; TARGET KEYS(DEFAULT PARTS(1000));", 1, 8,
     "VRKU010I ITEM STARTING AT (1,66) ENDING AT(1,70)\nVRKU011E PARTITION NUMBER OUT OF RANGE\nVRKU490I TEXT IN "
     "ERROR: \"1000\"\n"},
    {"TARGET KEYS PARTS(8:7)", "UNLOAD TABLESPACE TS1 SELECT * FROM T; TARGET KEYS(DEFAULT PARTS(8:7));", 1, 8,
     "VRKU010I ITEM STARTING AT (1,66) ENDING AT(1,69)\nVRKU016E PARTS() STATEMENT SYNTAX IS INVALID\nVRKU490I TEXT IN "
     "ERROR: \"8:7\"\n"},
    {"CCSID(819) is no mixed code page", "UNLOAD TABLESPACE TS1 CCSID(819);", 1, 8,
     "VRKU457E INVALID CATEGORY FOR CCSID 819\nVRKU490I TEXT IN ERROR: \"CCSID(819)\"\n"
     "VRKU498I CCSID(n) TAKES A MIXED CODE PAGE SUCH AS 1208, 943 OR 1386, CCSID(n,m) A MIXED CODE PAGE AND ITS "
     "DOUBLE-BYTE PART\n"},
    {"CCSID(1208,1208): the second must be double-byte", "UNLOAD TABLESPACE TS1 CCSID(1208,1208);", 1, 8,
     "VRKU457E INVALID CATEGORY FOR CCSID 1208\nVRKU490I TEXT IN ERROR: \"CCSID(1208,1208)\"\n"
     "VRKU498I CCSID(n) TAKES A MIXED CODE PAGE SUCH AS 1208, 943 OR 1386, CCSID(n,m) A MIXED CODE PAGE AND ITS "
     "DOUBLE-BYTE PART\n"},
    {"CCSID beyond 16 bits is refused, not cut", "UNLOAD TABLESPACE TS1 CCSID(66744);", 1, 8,
     "VRKU457E INVALID CATEGORY FOR CCSID 66744\nVRKU507I CCSID 66744 IS NO CODE PAGE THIS PROGRAM KNOWS: NAME ONE "
     "SUCH AS 1208, 943 OR 1386\nVRKU490I TEXT IN ERROR: \"CCSID(66744)\"\n"
     "VRKU498I CCSID(n) TAKES A MIXED CODE PAGE SUCH AS 1208, 943 OR 1386, CCSID(n,m) A MIXED CODE PAGE AND ITS "
     "DOUBLE-BYTE PART\n"},
    // A mistyped number is told apart from a known code page of the wrong kind.
    {"CCSID(4711) names no code page", "UNLOAD TABLESPACE TS1 FORMAT DELIMITED CCSID(4711,1200);", 1, 8,
     "VRKU457E INVALID CATEGORY FOR CCSID 4711\nVRKU507I CCSID 4711 IS NO CODE PAGE THIS PROGRAM KNOWS: NAME ONE "
     "SUCH AS 1208, 943 OR 1386\nVRKU490I TEXT IN ERROR: \"CCSID(4711,1200)\"\n"
     "VRKU498I CCSID(n) TAKES A MIXED CODE PAGE SUCH AS 1208, 943 OR 1386, CCSID(n,m) A MIXED CODE PAGE AND ITS "
     "DOUBLE-BYTE PART\n"},
    {"block with parameters and no ;", "UNLOAD TABLESPACE TS1 MAXRC 4\nUNLOAD TABLESPACE TS2;", 1, 8,
     "VRKU010I ITEM STARTING AT (1,1) ENDING AT(1,30)\nVRKU015E UNLOAD  STATEMENT MUST BE TERMINATED BY A "
     "SEMI-COLON\nVRKU490I TEXT IN ERROR: \"UNLOAD TABLESPACE TS1 MAXRC 4\"\n"},
    {"header alone at the end", "UNLOAD TABLESPACE TS1", 1, 8,
     "VRKU010I ITEM STARTING AT (1,22) ENDING AT(1,22)\nVRKU016E UNLOAD  STATEMENT SYNTAX IS INVALID\n"
     "VRKU017E INVALID LEXEME. VALID LEXEME(S) MAY BE ASCII, ASIS, CCSID, DB2, EBCDIC, FILEMAXSIZE, FORMAT, HEADER, "
     "INTERVAL, LOB, LOBFILE, LOCALE, LOCK, MAXRC, "
     "MAXROWS, OPTIONS, OUTPUT, QUIESCE, QUIESCECAT, SELECT, SIZELIMIT, SKIP, THREADS, UNICODE, USING, ';'\n"},
    {"SELECT text without its ;", "UNLOAD TABLESPACE TS1 SELECT * FROM T", 1, 0, ""},
    {"DELIMITED SEP with an empty string goes on", "UNLOAD TABLESPACE TS1 FORMAT DELIMITED SEP '' DELIM '|';", 0, 8,
     "VRKU093E THE STRING STARTING AT (1,44) MUST BE ONE CHARACTER LONG.\n"},
    {"DSNTIAUL INTO a number stops with success", "UNLOAD TABLESPACE TS1 FORMAT DSNTIAUL INTO 5;", 0, 8,
     "VRKU010I ITEM STARTING AT (1,44) ENDING AT(1,45)\nVRKU016E INTO STATEMENT SYNTAX IS INVALID\nVRKU490I TEXT IN "
     "ERROR: \"5\"\nVRKU017E INVALID LEXEME. VALID LEXEME(S) MAY BE a name, a \"quoted name\"\n"},
    {"HEADER EXTERNAL with an empty name", "UNLOAD TABLESPACE TS1 HEADER EXTERNAL \"\";", 1, 8,
     "VRKU010I ITEM STARTING AT (1,39) ENDING AT(1,41)\nVRKU016E HEADER STATEMENT SYNTAX IS INVALID\nVRKU490I TEXT IN "
     "ERROR: \"\"\"\"\n"},
    {"MAXTASK is a GLOBAL word only", "UNLOAD TABLESPACE TS1 MAXTASK 4;", 1, 8,
     "VRKU010I ITEM STARTING AT (1,23) ENDING AT(1,30)\nVRKU016E UNLOAD  STATEMENT SYNTAX IS INVALID\n"
     "VRKU490I TEXT IN ERROR: \"MAXTASK\"\n"
     "VRKU017E INVALID LEXEME. VALID LEXEME(S) MAY BE ASCII, ASIS, CCSID, DB2, EBCDIC, FILEMAXSIZE, FORMAT, HEADER, "
     "INTERVAL, LOB, LOBFILE, LOCALE, LOCK, MAXRC, "
     "MAXROWS, OPTIONS, OUTPUT, QUIESCE, QUIESCECAT, SELECT, SIZELIMIT, SKIP, THREADS, UNICODE, USING, ';'\n"
     "VRKU496I MAXTASK IS NO KEYWORD OF AN UNLOAD BLOCK: IT IS AN OPTION OF THE GLOBAL STATEMENT\n"},
    {"SELECT whose text is read again as a bare condition leaves no tree behind",
     "UNLOAD TABLESPACE TS1 SELECT C1 FROM T WHERE C1 BETWEEN 1 AND 10 A; FORMAT IXF;", 0, 0, ""},
    {"LOB IN given twice: the refused clause's paths are released",
     "UNLOAD TABLESPACE TS1 LOB IN(\"/a\") LOB IN(\"/b\");", 0, 0,
     "VRKU010I ITEM STARTING AT (1,36) ENDING AT(1,48)\nVRKU031E DUPLICATE KEYWORD OR STATEMENT LOB\n"},
    {"LOB IN given twice after a SELECT", "UNLOAD TABLESPACE TS1 SELECT * FROM T; LOB IN(\"/a\") LOB IN(\"/b\");", 0, 0,
     "VRKU010I ITEM STARTING AT (1,53) ENDING AT(1,65)\nVRKU031E DUPLICATE KEYWORD OR STATEMENT LOB\n"},
    {"blocks dropped by the statement error take their LOB paths along",
     "UNLOAD TABLESPACE TS1 LOB IN(\"/a\");\nUNLOAD DATABASE D;", 1, 8,
     "VRKU010I ITEM STARTING AT (2,8) ENDING AT(2,16)\n"
     "VRKU014E INVALID LEXEME AFTER KEYWORD UNLOAD, VALID LEXEMES ARE TABLESPACE\n"
     "VRKU490I TEXT IN ERROR: \"DATABASE\"\n"},
    {"a parse stopped inside a SELECT's options drops LOB clauses whole",
     "UNLOAD TABLESPACE TS1 LOB IN(\"/a\") SELECT * FROM T; LOB IN(\"/b\") FORMAT DSNTIAUL INTO 5;", 0, 8,
     "VRKU010I ITEM STARTING AT (1,87) ENDING AT(1,88)\nVRKU016E INTO STATEMENT SYNTAX IS INVALID\nVRKU490I TEXT IN "
     "ERROR: \"5\"\nVRKU017E INVALID LEXEME. VALID LEXEME(S) MAY BE a name, a \"quoted name\"\n"},
    {"MAXRC given twice keeps the first", "GLOBAL MAXRC 4 MAXRC 8;\nUNLOAD TABLESPACE TS1;", 0, 0,
     "VRKU010I ITEM STARTING AT (1,16) ENDING AT(1,23)\nVRKU031E DUPLICATE KEYWORD OR STATEMENT MAXRC\n"},
};

TEST_F(ControlParse, MessagesAndOutcomeOfEachCase)
{
    for (const Case& c : cases) {
        // Names the case in a failure report, as all cases share the same lines of code.
        SCOPED_TRACE(c.pzcName);
        const Parse& r = parse(c.pzcText, c.pzcName);
        // EXPECT lets the loop go on after a mismatch, so one run shows all differing cases, and
        // the release below is still reached.
        EXPECT_EQ(r.strMessages, c.pzcMessages);
        EXPECT_EQ(r.iResult, c.iResult);
        EXPECT_EQ(r.iMaxRc, c.iMaxRc);
        // The framework calls TearDown() once, after the last case. The trees of the earlier cases
        // have to be released here.
        TearDown();
        // Without this reset the pointers released for the last case would be released again by
        // the framework's own call.
        run = Parse();
    }
}

// Every parse path of the cases, the refused and dropped LOB IN clauses among
// them, releases all it made: the leak checker looks right after them, whatever
// the program's exit does.
TEST_F(ControlParse, EveryCaseReleasesAllItMade)
{
#ifdef __SANITIZE_ADDRESS__
    for (const Case& c : cases) {
        run = Parse();
        // The outcome is not judged here, as the test above does that; the parse is run for what
        // it allocates.
        parse(c.pzcText, c.pzcName);
        TearDown();
        // Clears the last pointers before the leak check. Memory that is still reachable through a
        // pointer does not count as a leak, so a stale one in run could hide a block.
        run = Parse();
    }
    // Reports what leaked so far and returns nonzero if there was anything, without ending the
    // process. Blocks lost by tests that ran earlier in the same process count as well.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "see the leak report above";
#else
    // Marks the test as skipped in other builds, so that it does not show as passed without having
    // looked.
    GTEST_SKIP() << "the leak checker is part of the sanitizer build";
#endif
}

TEST_F(ControlParse, GlobalStatementAndBlockBuildTheTree)
{
    const Parse& r = parse("global db2 force lock no;\nunload tablespace Q.\"ts1\" part(1, 3:5, 999) threads 4;\n",
                           "GLOBAL and a block, lower case");
    // The checks below follow pointers into the tree, so the test stops here if there is none to
    // follow.
    ASSERT_EQ(r.iResult, 0);
    ASSERT_EQ(r.iMaxRc, 0);
    // The keywords of this text are in lower case and still have to be recognised.
    EXPECT_EQ(integer(r.ptask, TOKEN_DB2), 0xC6D6D9);
    EXPECT_EQ(integer(r.ptask, TOKEN_LOCK), 0xD5D6);
    EXPECT_EQ(integer(r.ptask, TOKEN_TASKTYPE), 9);
    vrktask* punload = sub(r.ptask, 0);
    ASSERT_NE(punload, nullptr);
    EXPECT_EQ(punload->pname, tok(TOKEN_UNLOAD));
    EXPECT_EQ(str(punload, TOKEN_TSQUALIFIER), "Q");
    // The quoted name keeps its lower case.
    EXPECT_EQ(str(punload, TOKEN_TSNAME), "ts1");
    EXPECT_EQ(integer(punload, TOKEN_THREADS), 4);
    obf* pbf = vrktaskGetAtom(punload, tok(TOKEN_PART))->value.pbf;
    // Bit n stands for partition n. The field has 1000 bits whatever the list holds, so 999, the
    // highest partition accepted, still fits; PART(1000) is refused in the cases above.
    EXPECT_EQ(pbf->ulFieldLen, 1000u);
    // PART(1, 3:5, 999) sets one bit, then three for the range with both ends included, then one:
    // five in all.
    EXPECT_EQ(obfGetNbSet(pbf), 5u);
    for (uint32_t ul : {1u, 3u, 4u, 5u, 999u})
        EXPECT_TRUE(obfGet(pbf, ul)) << ul;
}

TEST_F(ControlParse, SemicolonInsideAStringStaysInTheSelectText)
{
    const Parse& r = parse("UNLOAD TABLESPACE TS1\n  SELECT * FROM T WHERE C = 'a;b';\n;\n", "; inside a WHERE string");
    ASSERT_EQ(r.iResult, 0);
    vrktask* pselect = sub(sub(r.ptask, 0), 0);
    ASSERT_NE(pselect, nullptr);
    // The semicolon inside the quotes is part of the text. The one that ends the SELECT is not
    // kept: the stored text ends in a blank instead.
    EXPECT_EQ(str(pselect, TOKEN_SELECTSQL), "SELECT * FROM T WHERE C = 'a;b' ");
    vrkatom* patom = vrktaskGetAtom(pselect, tok(TOKEN_SELECTSQL));
    EXPECT_EQ(patom->sFirstLine, 2);
    EXPECT_EQ(patom->sFirstColumn, 3);
    // The SELECT begins in column 3 and is 31 characters long, so it fills columns 3 to 33. The
    // last column is one past it, where the closing semicolon stands.
    EXPECT_EQ(patom->sLastColumn, 34);
}

TEST_F(ControlParse, SelectDirectlyFollowedBySemicolonIsTheWordAlone)
{
    const Parse& r = parse("UNLOAD TABLESPACE TS1 SELECT; FORMAT IXF;", "SELECT ;");
    ASSERT_EQ(r.iResult, 0);
    vrktask* pselect = sub(sub(r.ptask, 0), 0);
    // No SQL follows the word, yet the parse succeeds and stores the word with the same closing
    // blank as a full SELECT text.
    EXPECT_EQ(str(pselect, TOKEN_SELECTSQL), "SELECT ");
    // FORMAT is written after the semicolon that closes the SELECT text, but it belongs to the
    // SELECT's task and not to the block's.
    EXPECT_EQ(integer(pselect, TOKEN_FORMAT), 11);
}

TEST_F(ControlParse, SelectSyntaxErrorIsTheSelectsOwnAndPointsIntoTheControlText)
{
    const Parse& r = parse("UNLOAD TABLESPACE TS1\n  SELECT A, B\n    FROM T WHERE = 3;\n  FORMAT IXF\n"
                           "  SELECT C FROM T;\n;\n",
                           "SELECT with a syntax error");
    // No error of the control statements: the SELECT goes to DB2 as written.
    EXPECT_EQ(r.strMessages, "");
    // A SELECT that cannot be analysed must not fail the run: result and return code both stay 0,
    // and the flag checked below is what tells the two SELECTs apart.
    EXPECT_EQ(r.iResult, 0);
    EXPECT_EQ(r.iMaxRc, 0);
    vrktask* pbad = sub(sub(r.ptask, 0), 0);
    vrktask* pgood = sub(sub(r.ptask, 0), 1);
    ASSERT_NE(pgood, nullptr);
    EXPECT_TRUE(pbad->ulFlags & VRKTASK_F_UNSUPPORTED);
    EXPECT_FALSE(pgood->ulFlags & VRKTASK_F_UNSUPPORTED);
    // The line break and the indentation inside the SELECT are kept as they were written.
    EXPECT_EQ(str(pbad, TOKEN_SELECTSQL), "SELECT A, B\n    FROM T WHERE = 3 ");
    // The clauses after a SELECT with an error are still read and stored in its task.
    EXPECT_EQ(integer(pbad, TOKEN_FORMAT), 11);
    // Its SQL messages wait in its own task, with the control text's lines and columns.
    ASSERT_NE(pbad->pstackDefered, nullptr);
    EXPECT_STREQ(static_cast<const char*>(ostackGetAt(pbad->pstackDefered, 0)),
                 "VRKU010I ITEM STARTING AT (3,18) ENDING AT(3,19)\n");
    EXPECT_EQ(pgood->pstackDefered, nullptr);
    EXPECT_EQ(str(pgood, TOKEN_TBNAME), "T");
}

// Of three SELECT blocks only the middle one has SQL messages: they wait in its
// task alone, and its neighbours go on with the direct reader.
TEST_F(ControlParse, DeferredMessagesStayWithTheSelectThatIssuedThem)
{
    const Parse& r = parse("UNLOAD TABLESPACE T\n SELECT * FROM A;\n SELECT * FROM B WHERE X IN (Y);\n"
                           " SELECT * FROM C;\n;\n",
                           "three SELECT blocks");
    ASSERT_EQ(r.iResult, 0);
    ASSERT_EQ(r.iMaxRc, 0);
    vrktask* punload = sub(r.ptask, 0);
    // What each of the three SELECTs must leave. A null message means that its task has no stack
    // at all, not an empty one.
    const struct
    {
        const char* pzcTable;
        uint32_t ulFlags;
        const char* pzcFirstDeferred;
    } selects[] = {
        {"A", 0, nullptr},
        {"B", VRKTASK_F_UNSUPPORTED, "VRKU010I ITEM STARTING AT (3,30) ENDING AT(3,31)\n"},
        {"C", 0, nullptr},
    };
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(selects[i].pzcTable);
        vrktask* pselect = sub(punload, i);
        ASSERT_NE(pselect, nullptr);
        // The table name is there for B too, although its condition was refused.
        EXPECT_EQ(str(pselect, TOKEN_TBNAME), selects[i].pzcTable);
        // Compared for equality and not as a bit test, so a further flag on any of the three would
        // fail as well.
        EXPECT_EQ(pselect->ulFlags, selects[i].ulFlags);
        if (selects[i].pzcFirstDeferred == nullptr) {
            EXPECT_EQ(pselect->pstackDefered, nullptr);
            continue;
        }
        ASSERT_NE(pselect->pstackDefered, nullptr);
        // One mistake leaves three messages, in the order of issue: the position, the reason and
        // the text quoted.
        ASSERT_EQ(ostackGetCount(pselect->pstackDefered), 3u);
        EXPECT_STREQ(static_cast<const char*>(ostackGetAt(pselect->pstackDefered, 0)), selects[i].pzcFirstDeferred);
        EXPECT_STREQ(static_cast<const char*>(ostackGetAt(pselect->pstackDefered, 1)), "VRKU033E CONSTANT EXPECTED\n");
        // The item is quoted from the control text, at its place there.
        EXPECT_STREQ(static_cast<const char*>(ostackGetAt(pselect->pstackDefered, 2)),
                     "VRKU490I TEXT IN ERROR: \"Y\"\n");
    }
}

TEST_F(ControlParse, SecondFormatIsRefusedAsDuplicate)
{
    const Parse& r =
        parse("UNLOAD TABLESPACE TS1\n  SELECT * FROM T;\n  FORMAT DEL FORMAT IXF;\n", "two FORMAT clauses");
    // The position is that of IXF, in columns 21 to 23, the value of the second clause and not its
    // keyword.
    EXPECT_EQ(r.strMessages, "VRKU010I ITEM STARTING AT (3,21) ENDING AT(3,24)\n"
                             "VRKU031E DUPLICATE KEYWORD OR STATEMENT FORMAT\n");
    EXPECT_EQ(r.iResult, 0);
    // The first clause wins: 13 is what DEL gives, where IXF would have given 11, as other tests
    // here show.
    EXPECT_EQ(integer(sub(sub(r.ptask, 0), 0), TOKEN_FORMAT), 13);
}

TEST_F(ControlParse, OutputElementsCarryModeHostDirectoriesAndParts)
{
    const Parse& r = parse("UNLOAD TABLESPACE TS1 OUTPUT(\"/o/f1\", ON REMOTE HOST \"f2\" APPEND,\n"
                           "  ON \"hostx\" HOST (\"/d1\", \"/d2/\", \"\") \"f3\" REPLACE FOR PARTS(1, 3:5),\n"
                           "  ON CURRENT HOST \"f4\" FOR PARTS(ALL));",
                           "OUTPUT flags and FOR PARTS 1,3:5");
    ASSERT_EQ(r.iResult, 0);
    ASSERT_EQ(r.iMaxRc, 0);
    udbOutFile* p = static_cast<udbOutFile*>(vrktaskGetAtom(sub(r.ptask, 0), tok(TOKEN_OUTPUT))->value.plist->pitemTop);
    ASSERT_NE(p, nullptr);
    // A bare file name gives the same flags as the last element, written with ON CURRENT HOST:
    // naming the current host spells out the default.
    EXPECT_EQ(p->ulFlags, 5u);
    // Without FOR PARTS the element still has a field, of 1000 bits and none set. Readers can use
    // it without a null test, but must take "no bit set" as "no partition named".
    EXPECT_EQ(p->pbfParts->ulFieldLen, 1000u);
    EXPECT_TRUE(obfIsEmpty(p->pbfParts));
    p = p->next;
    EXPECT_EQ(p->ulFlags, 10u);
    // ON REMOTE HOST without a name is told by the flags alone; the host name stays null.
    EXPECT_EQ(p->pcharHostName, nullptr);
    p = p->next;
    EXPECT_EQ(p->ulFlags, 17u);
    EXPECT_EQ(_text(p->pcharHostName), "hostx");
    // An explicit list sizes the field to its highest partition plus one: for PARTS(1, 3:5) that
    // is 5 + 1 = 6. The clause PART of a block has 1000 bits instead, so a reader has to check a
    // partition number against ulFieldLen first.
    EXPECT_EQ(p->pbfParts->ulFieldLen, 6u);
    // Partition 1 and the range 3 to 5 give four bits.
    EXPECT_EQ(obfGetNbSet(p->pbfParts), 4u);
    for (uint32_t ul : {1u, 3u, 4u, 5u})
        EXPECT_TRUE(obfGet(p->pbfParts, ul)) << ul;
    olistRefItem* pref = static_cast<olistRefItem*>(p->plistDirs->pitemTop);
    // A directory gets a closing slash if it has none: "/d1" becomes "/d1/", "/d2/" stays as it
    // is, and the empty one stays empty, so it does not turn into the root directory.
    EXPECT_EQ(_text(static_cast<ochar*>(pref->pRef)), "/d1/");
    EXPECT_EQ(_text(static_cast<ochar*>(pref->next->pRef)), "/d2/");
    EXPECT_EQ(_text(static_cast<ochar*>(pref->next->next->pRef)), "");
    p = p->next;
    EXPECT_EQ(p->ulFlags, 5u);
    // The elements come in the order of the text, and the fourth is the last.
    EXPECT_EQ(p->next, nullptr);
}

TEST_F(ControlParse, CopiesOfOutputAtomsAreDeepAndOfLobAtomsShared)
{
    const Parse& r = parse("UNLOAD TABLESPACE TS1 OUTPUT(ON \"h\" HOST (\"/d\") \"f\" FOR PARTS(2))\n"
                           "  LOB IN(\"/lob\" FOR PARTS(1), \"/lob2/\") LOBFILE(\"l1\", \"l2\");",
                           "OUTPUT, LOB IN and LOBFILE");
    ASSERT_EQ(r.iResult, 0);
    ASSERT_EQ(r.iMaxRc, 0);
    vrktask* punload = sub(r.ptask, 0);
    vrkatom* poutput = vrktaskGetAtom(punload, tok(TOKEN_OUTPUT));
    // The copy of an OUTPUT atom has its own elements, strings, part fields and directory lists,
    // so either of the two can be destroyed first.
    vrkatom* pcopy = vrkatomClone(poutput);
    udbOutFile* pSource = static_cast<udbOutFile*>(poutput->value.plist->pitemTop);
    udbOutFile* pCopied = static_cast<udbOutFile*>(pcopy->value.plist->pitemTop);
    EXPECT_NE(pCopied, pSource);
    EXPECT_NE(pCopied->pcharHostName, pSource->pcharHostName);
    EXPECT_EQ(_text(pCopied->pcharHostName), "h");
    EXPECT_EQ(pCopied->ulFlags, 17u);
    EXPECT_TRUE(obfGet(pCopied->pbfParts, 2));
    EXPECT_EQ(_text(static_cast<ochar*>(static_cast<olistRefItem*>(pCopied->plistDirs->pitemTop)->pRef)), "/d/");
    // If the copy shared anything with its source, the TearDown() of this test would release it a
    // second time.
    vrkatomDestroy(pcopy);

    vrkatom* plob = vrktaskGetAtom(punload, tok(TOKEN_LOB));
    // This flag is what makes a LOB atom different: destroying the atom leaves the list alone, and
    // _freeLobLists has to release it.
    EXPECT_TRUE(plob->ulFlags & VRKATOM_F_NOT_OWNED);
    vrkatom* plobCopy = vrkatomClone(plob);
    // The same list and not an equal one: a change made through one atom is seen through the
    // other.
    EXPECT_EQ(plobCopy->value.plist, plob->value.plist);
    // The list must survive the end of the copy. The lines below read it through the original
    // atom.
    vrkatomDestroy(plobCopy);
    olistRefItem* pref = static_cast<olistRefItem*>(plob->value.plist->pitemTop);
    // LOB paths get a closing slash as HOST directories do.
    EXPECT_EQ(_text(static_cast<udbLobPath*>(pref->pRef)->pcharPath), "/lob/");
    EXPECT_TRUE(obfGet(static_cast<udbLobPath*>(pref->pRef)->pbfParts, 1));
    EXPECT_EQ(_text(static_cast<udbLobPath*>(pref->next->pRef)->pcharPath), "/lob2/");
    EXPECT_EQ(vrktaskGetAtom(punload, tok(TOKEN_LOBFILE))->value.plist->iItemCount, 2);
}

TEST_F(ControlParse, CcsidClauseStoresThreeCodePages)
{
    const Parse& r = parse("UNLOAD TABLESPACE TS1 SELECT * FROM T; CCSID(1208) ASIS;", "CCSID(1208)");
    ASSERT_EQ(r.iResult, 0);
    ASSERT_EQ(r.iMaxRc, 0);
    vrktask* pselect = sub(sub(r.ptask, 0), 0);
    vrkatom* patom = vrktaskGetAtom(pselect, tok(TOKEN_CCSID));
    ASSERT_NE(patom, nullptr);
    // One number was given and three are stored: 1208 twice, then 1200 for the double-byte part
    // that the clause left out.
    EXPECT_EQ(patom->value.aus[0], 1208);
    EXPECT_EQ(patom->value.aus[1], 1208);
    EXPECT_EQ(patom->value.aus[2], 1200);
    EXPECT_EQ(integer(pselect, TOKEN_SCHEME), 0xC1E2);
}

TEST_F(ControlParse, TakenAtAcceptsFourteenDigits)
{
    const Parse& r = parse("UNLOAD TABLESPACE TS1\n  USING BACKUP DATABASE DB1 FROM \"/bk1\", \"/bk2\"\n"
                           "  TAKEN AT 20261216123456 WITH 8 BUFFERS;\n  FORMAT IXF;\n",
                           "TAKEN AT with 14 digits");
    ASSERT_EQ(r.iResult, 0);
    ASSERT_EQ(r.iMaxRc, 0);
    // USING BACKUP takes the place of a SELECT: its task is a child of the block.
    vrktask* pbackup = sub(sub(r.ptask, 0), 0);
    ASSERT_NE(pbackup, nullptr);
    EXPECT_EQ(pbackup->pname, tok(TOKEN_BACKUP));
    EXPECT_EQ(str(pbackup, TOKEN_DATABASE), "DB1");
    // Fourteen digits, about 2.0E13, do not fit in 32 bits, so this atom is read through the
    // 64-bit member. integer() would return a cut value.
    EXPECT_EQ(vrktaskGetAtom(pbackup, tok(TOKEN_TAKEN))->value.ll, 20261216123456LL);
    EXPECT_EQ(integer(pbackup, TOKEN_WITH), 8);
    // FORMAT stands after the semicolon that closes the backup clause and still belongs to the
    // backup's task.
    EXPECT_EQ(integer(pbackup, TOKEN_FORMAT), 11);
    EXPECT_EQ(vrktaskGetAtom(pbackup, tok(TOKEN_FROM))->value.plist->iItemCount, 2);
}

TEST_F(ControlParse, TargetKeysGiveColumnsAndPartitions)
{
    const Parse& r =
        parse("UNLOAD TABLESPACE TS1 SELECT * FROM T;\n  TARGET KEYS((C1, 3) PARTS(1, 4:6));", "TARGET KEYS");
    ASSERT_EQ(r.iResult, 0);
    ASSERT_EQ(r.iMaxRc, 0);
    vrktask* pselect = sub(sub(r.ptask, 0), 0);
    EXPECT_EQ(integer(pselect, TOKEN_TARGET), 0xD2C5E8);
    ochaine* pcols = vrktaskGetAtom(pselect, tok(TOKEN_TARGET_TBKEYS))->value.pchaine;
    ASSERT_EQ(pcols->iItemCount, 2);
    VRKCOL* pcol = static_cast<VRKCOL*>(pcols->pitemTop);
    EXPECT_EQ(_text(pcol->pcharName), "C1");
    // A key column is given either by name or by number. A name leaves iNumero at 0; a number
    // leaves the name null, as the second column shows. Test pcharName before using it.
    EXPECT_EQ(pcol->iNumero, 0);
    EXPECT_EQ(pcol->next->pcharName, nullptr);
    EXPECT_EQ(pcol->next->iNumero, 3);
    // Target partitions are kept in a stack and not in a bit field, and the numbers sit in the
    // pointer slots themselves. An entry must be cast back to an integer and must not be followed
    // or freed.
    ostack* pstack = vrktaskGetAtom(pselect, tok(TOKEN_TARGET_TBPARTS))->value.pstack;
    // PARTS(1, 4:6) gives 1, then the range written out as 4, 5 and 6, in that order.
    ASSERT_EQ(ostackGetCount(pstack), 4u);
    int aiExpected[] = {1, 4, 5, 6};
    for (uint32_t ul = 0; ul < 4; ul++)
        EXPECT_EQ(static_cast<int>(reinterpret_cast<intptr_t>(ostackGetAt(pstack, ul))), aiExpected[ul]);
}

TEST_F(ControlParse, LoadoptTextParsesAlone)
{
    const Parse& r =
        parse("LOADOPT RESUME YES REPLACE ASCII FOO(A B)\n  SORTDEVT SYSDA, PREFORMAT ", "LOADOPT text alone");
    ASSERT_EQ(r.iResult, 0);
    ASSERT_EQ(r.iMaxRc, 0);
    // A LOADOPT text builds no task tree. Its result is a single atom, and pnameResult says which
    // kind of text was read.
    EXPECT_EQ(r.ptask, nullptr);
    EXPECT_EQ(r.pnameResult, tok(TOKEN_LOADOPT));
    ASSERT_NE(r.patomResult, nullptr);
    EXPECT_EQ(r.patomResult->pname, tok(TOKEN_LOADOPT_DATA));
    struct Expected
    {
        int iSlot;
        const char* pzcText;
    };
    // The options before the comma, in text order. Most texts end in a blank, but ASCII on its own
    // does not, and it lands in the same slot as the unknown option FOO(A B), whose parentheses
    // are kept in its text.
    const Expected aTs[] = {{TOKEN_RESUME, "RESUME YES "},
                            {TOKEN_REPLACE, "REPLACE "},
                            {TOKEN_LOADOPT_MISC, "ASCII"},
                            {TOKEN_LOADOPT_MISC, "FOO(A B) "},
                            {TOKEN_SORTDEVT, "SORTDEVT SYSDA "}};
    olistRefItem* pref = static_cast<olistRefItem*>(r.patomResult->value.aplist[0]->pitemTop);
    for (const Expected& e : aTs) {
        ASSERT_NE(pref, nullptr);
        vrkatom* patom = static_cast<vrkatom*>(pref->pRef);
        EXPECT_EQ(patom->pname, tok(e.iSlot));
        EXPECT_EQ(_text(patom->value.pchar), e.pzcText);
        pref = pref->next;
    }
    // The list must end here: PREFORMAT, written after the comma, belongs to the second list.
    EXPECT_EQ(pref, nullptr);
    // The second list holds what follows the comma. A text without a comma is not covered by this
    // test.
    pref = static_cast<olistRefItem*>(r.patomResult->value.aplist[1]->pitemTop);
    ASSERT_NE(pref, nullptr);
    EXPECT_EQ(_text(static_cast<vrkatom*>(pref->pRef)->value.pchar), "PREFORMAT ");
}

TEST_F(ControlParse, LoadfileCarriesItsOptionsUnderAnotherName)
{
    const Parse& r = parse(
        "UNLOAD TABLESPACE TS1 SELECT * FROM T;\n  FORMAT ASC LOADFILE(\"/l/f\") LOADOPT(RESUME YES REPLACE ASCII);",
        "LOADFILE with LOADOPT");
    ASSERT_EQ(r.iResult, 0);
    ASSERT_EQ(r.iMaxRc, 0);
    vrktask* pselect = sub(sub(r.ptask, 0), 0);
    EXPECT_EQ(str(pselect, TOKEN_LOADFILE), "/l/f");
    vrkatom* patom = vrktaskGetAtom(pselect, tok(TOKEN_LOADOPT_FORMAT));
    ASSERT_NE(patom, nullptr);
    // RESUME YES, REPLACE and ASCII make three items. The words of an option stay together in one
    // item.
    EXPECT_EQ(patom->value.aplist[0]->iItemCount, 3);
    vrkatom* pscheme =
        static_cast<vrkatom*>(static_cast<olistRefItem*>(patom->value.aplist[0]->pitemTop)->next->next->pRef);
    // Inside an UNLOAD block ASCII is stored under the scheme slot and with a closing blank,
    // unlike in the LOADOPT text read alone above. Code that looks for it has to handle both
    // forms.
    EXPECT_EQ(pscheme->pname, tok(TOKEN_SCHEME));
    EXPECT_EQ(_text(pscheme->value.pchar), "ASCII ");
}

TEST_F(ControlParse, WordsOfOneVocabularyAreNamesInTheOther)
{
    // DATABASE is no keyword of the GLOBAL statement, GLOBAL none after UNLOAD.
    const Parse& r = parse("GLOBAL CONNECT TO DATABASE;\nUNLOAD TABLESPACE GLOBAL;", "vocabularies");
    ASSERT_EQ(r.iResult, 0);
    ASSERT_EQ(r.iMaxRc, 0);
    // DATABASE is taken as a plain name here, although it is a keyword after UNLOAD. Adding a word
    // to one vocabulary must not take it away as a name in the other.
    EXPECT_EQ(str(r.ptask, TOKEN_DBNAME), "DATABASE");
    EXPECT_EQ(str(sub(r.ptask, 0), TOKEN_TSNAME), "GLOBAL");
}

TEST_F(ControlParse, UnloadDatabaseWithBackupAndCatalogFromABackup)
{
    // The doubled semicolon is needed: the first closes the USING BACKUP clause and the second the
    // GLOBAL statement.
    const Parse& r =
        parse("GLOBAL USING BACKUP CATALOG DBC USE TSM TSMNODE \"N1\" OPEN 4 SESSIONS CATN 2;;\n"
              "UNLOAD DATABASE DB1 PART(ALL) THREADS 2\n"
              "  USING BACKUP DATABASE DB1 TABLESPACE(\"TS1\", \"TS2\") LOAD \"/lib/x.so\" PARALLELISM 3;\n"
              "  MAXROWS 10;",
              "UNLOAD DATABASE and USING BACKUP");
    ASSERT_EQ(r.iResult, 0);
    ASSERT_EQ(r.iMaxRc, 0);
    vrktask* pdatabase = sub(r.ptask, 0);
    EXPECT_EQ(pdatabase->pname, tok(TOKEN_DATABASE));
    EXPECT_EQ(str(pdatabase, TOKEN_DBNAME), "DB1");
    EXPECT_EQ(integer(pdatabase, TOKEN_THREADS), 2);
    // MAXROWS follows the backup's semicolon but goes to the DATABASE task, whereas FORMAT in the
    // same place goes to the backup, as the TAKEN AT test shows.
    EXPECT_EQ(integer(pdatabase, TOKEN_MAXROWS), 10);
    // PART(ALL) is stored as a field with no bit set. The atom exists all the same, which tells it
    // from a block without PART.
    EXPECT_TRUE(obfIsEmpty(vrktaskGetAtom(pdatabase, tok(TOKEN_PART))->value.pbf));
    vrktask* pbackup = sub(pdatabase, 0);
    ASSERT_NE(pbackup, nullptr);
    EXPECT_EQ(pbackup->pname, tok(TOKEN_BACKUP));
    EXPECT_EQ(str(pbackup, TOKEN_LOAD), "/lib/x.so");
    EXPECT_EQ(integer(pbackup, TOKEN_PARALLELISM), 3);
    EXPECT_EQ(vrktaskGetAtom(pbackup, tok(TOKEN_TABLESPACE))->value.plist->iItemCount, 2);
    // The catalog backup comes second although GLOBAL is written first. Code that looks for the
    // blocks has to go by pname and not by position.
    vrktask* pcatalog = sub(r.ptask, 1);
    ASSERT_NE(pcatalog, nullptr);
    EXPECT_EQ(pcatalog->pname, tok(TOKEN_BACKUPCAT));
    EXPECT_EQ(integer(pcatalog, TOKEN_USE), 0xE3E2D4);
    EXPECT_EQ(str(pcatalog, TOKEN_TSMNODE), "N1");
    EXPECT_EQ(integer(pcatalog, TOKEN_SESSIONS), 4);
    EXPECT_EQ(integer(pcatalog, TOKEN_CATN), 2);
}

TEST_F(ControlParse, OptionsClauseStoresItsWords)
{
    const Parse& r = parse("UNLOAD TABLESPACE TS1 OPTIONS NULL '?' 'N' DATE DATE_C TIMESTAMP TIMESTAMP_F\n"
                           "  NULLPOS BEFORE LENGTH REAL EOL OFF LLS OFF DOUBLE DELIM ON DATEDELIM '' TIMEDELIM '.';",
                           "OPTIONS");
    ASSERT_EQ(r.iResult, 0);
    // The empty DATEDELIM raises the return code to 8 but does not stop the parse, so the result
    // is 0 and the other options are stored.
    EXPECT_EQ(r.iMaxRc, 8);
    EXPECT_EQ(r.strMessages, "VRKU093E THE STRING STARTING AT (2,72) MUST BE ONE CHARACTER LONG.\n");
    vrktask* punload = sub(r.ptask, 0);
    vrkatom* pdate = vrktaskGetAtom(punload, tok(TOKEN_DATE));
    EXPECT_EQ(pdate->value.ai[0], 10);
    // The letter behind the underscore is kept as the second number: C for DATE_C and F for
    // TIMESTAMP_F.
    EXPECT_EQ(pdate->value.ai[1], 'C');
    EXPECT_EQ(vrktaskGetAtom(punload, tok(TOKEN_TIMESTAMP))->value.ai[1], 'F');
    EXPECT_EQ(integer(punload, TOKEN_NULLPOS), 0xC2C6D6);
    EXPECT_EQ(integer(punload, TOKEN_LENGTH), 0xD9C5D3);
    EXPECT_EQ(integer(punload, TOKEN_EOL), 0xD5D6);
    // OFF is not stored alike everywhere: EOL OFF gives the same value as LOCK NO does in the
    // first tree test, while LLS OFF gives a plain 0.
    EXPECT_EQ(integer(punload, TOKEN_LLS), 0);
    EXPECT_EQ(integer(punload, TOKEN_DOUBLE_DELIM), 1);
    // A refused delimiter leaves no atom, so a reader sees it as not given. TIMEDELIM, written
    // after it, is still read.
    EXPECT_EQ(vrktaskGetAtom(punload, tok(TOKEN_DATEDELIM)), nullptr);
    EXPECT_EQ(str(punload, TOKEN_TIMEDELIM), ".");
    // NULL takes two strings in one atom; this is the second of them.
    EXPECT_EQ(_text(vrktaskGetAtom(punload, tok(TOKEN_NULL))->value.apchar[1]), "N");
}

TEST_F(ControlParse, GeneratorTraceOnlyWhenSelected)
{
    // Selected, the trace follows this parse: its states, its reductions and
    // the recovery from the unknown option FOO; unselected, none of it.
    const char* pzcText = "LOADOPT SORTKEYS 5 FOO(A B)";
    // Copied into a string of its own, because the next parse overwrites run.
    std::string strOff = parse(pzcText, "trace off").strPrinted;
    // No reset of run is needed here, as the parse() on the next line starts with one.
    TearDown();
    std::string strOn = parse(pzcText, "trace on", "$YYUDB ").strPrinted;
    // The texts stop short of rule numbers, so a change of the grammar that renumbers the rules
    // does not break the test.
    for (const char* pzcLine : {"Entering state 0", "Next token is token SORTKEYS_KW", "Reducing stack by rule ",
                                "Error: discarding token IDENTIFIER_LX", "====== "}) {
        EXPECT_NE(strOn.find(pzcLine), std::string::npos) << pzcLine;
        // The same text is parsed both times, so a trace line found here was printed without being
        // selected.
        EXPECT_EQ(strOff.find(pzcLine), std::string::npos) << pzcLine;
    }
}

// A reviewer's own text (ZAL_CONTROL_TEXT names its file), or the shipped
// sample, parses into a task tree without a message.
TEST_F(ControlParse, PrintsAGivenText)
{
    const char* pzcFile = std::getenv("ZAL_CONTROL_TEXT");
    const std::string strFile = pzcFile != nullptr ? pzcFile : ZAL_SOURCE_DIR "/unload/samples/sample.ctl";
    std::ifstream in(strFile);
    // A file that cannot be opened ends the test here. Otherwise it would be parsed as an empty
    // text, and the failure would point at the grammar.
    ASSERT_TRUE(in) << strFile;
    std::stringstream ss;
    ss << in.rdbuf();
    const Parse& r = parse(ss.str(), strFile.c_str());
    // A text of your own is printed and its outcome left to the reader, since it may contain
    // mistakes on purpose. The sample has to parse without a message.
    if (pzcFile == nullptr) {
        EXPECT_EQ(r.iResult, 0) << r.strMessages;
        EXPECT_NE(r.ptask, nullptr);
        EXPECT_EQ(r.strMessages, "");
    }
}

} // namespace

namespace {

// Control texts that reach most rules: options of every kind, output files on
// hosts, LOB paths, backups, targets, LOAD options and SELECT texts with
// conditions, casts and functions.
const char* const kFailallocTexts[] = {
    "GLOBAL LOCK NO QUIESCE NO DB2 FORCE MAXRC 4 HEADER EXTERNAL \"h\" NBCPU 2;\n"
    "UNLOAD TABLESPACE Q.TS1 PART(1, 3:5) THREADS 4 OUTPUT(\"/o/f1\", ON REMOTE HOST \"f2\" APPEND,\n"
    "  ON \"hostx\" HOST (\"/d1\", \"/d2/\") \"f3\" REPLACE FOR PARTS(1, 3:5))\n"
    "  LOB IN(\"/lob\" FOR PARTS(1), \"/lob2/\") LOBFILE(\"l1\", \"l2\")\n"
    "  OPTIONS NULL '?' 'N' DATE DATE_C TIMESTAMP TIMESTAMP_F NULLPOS BEFORE LENGTH REAL LLS OFF\n"
    "  SELECT C1 AS X, T.C2, 'abc' || C3, C4 + 3 * (C5 - 2.5) FROM DB.Q.T T WHERE C1 BETWEEN 1 AND 10\n"
    "    AND NOT C2 IN (1, 'a', 2.5E3) OR C3 LIKE 'a%' ESCAPE '!' ORDER BY 1 DESC;\n"
    "  FORMAT DELIMITED SEP ',' DELIM '\"' NULL DELIM CCSID(1208) ASIS\n"
    "  LOADFILE(\"/l/f\") LOADOPT(RESUME YES REPLACE ASCII, RESUME NO) TARGET KEYS((C1, 3) PARTS(1, 4:6))\n"
    "  SELECT CASE WHEN C1 > 0 THEN 'P' ELSE 'Z' END, SUBSTR(C2, 2, 3), DECIMAL(C4, 11, 2) FROM T\n"
    "    WHERE C6 IS NOT NULL AND YEAR(C7) = 2004;\n"
    "  FORMAT ASC MODIFIED BY BINARYNUMERICS STRIPTBLANKS INTO Q.TT TARGET TABLE(Q.TT IN DB9)\n"
    "  USING BACKUP DATABASE D TABLESPACE(\"A\", \"B\") FROM \"/x\", \"/y\" TAKEN AT 20200101010101\n"
    "    WITH 2 BUFFERS BUFFER 4 PARALLELISM 2;\n"
    "    FORMAT IXF;\n",
    "GLOBAL USING BACKUP CATALOG DBC USE TSM TSMNODE \"N1\" OPEN 4 SESSIONS CATN 2;;\n"
    "UNLOAD DATABASE DB1 PART(ALL) THREADS 2\n"
    "  USING BACKUP DATABASE DB1 TABLESPACE(\"TS1\", \"TS2\") LOAD \"/lib/x.so\" PARALLELISM 3;\n"
    "  MAXROWS 10;",
    "LOADOPT RESUME YES REPLACE ASCII FOO(A B) SORTKEYS 5 CCSID(1208, 1200) LOG NO\n"
    "  , SORTDEVT SYSDA PREFORMAT ",
};

} // namespace

// Memory running out at any allocation of a parse ends it with a message and
// a failing result, or, where it was absorbed, with the whole tree; never a
// crash, never a leak.
TEST_F(ControlParse, EveryFailedAllocationEndsWithAMessageAndAFailure)
{
    for (const char* pzcText : kFailallocTexts) {
        SCOPED_TRACE(pzcText);
        const std::string strText = pzcText;
        // This local run hides the fixture's member of the same name. The fixture's stays empty,
        // so each call has to release all it made, and TearDown() finds nothing to do.
        auto run = [&strText] {
            FailallocRun result;
            ostream* pstream = ostreamCreateFromBuffer(strText.data(), static_cast<int32_t>(strText.size()));
            // Cleared with braces, unlike in parse(): if the stream could not be made, the
            // initialisation is skipped, and the results read below and oyaccDelete must still
            // find zeros.
            oyacc yacc{};
            PrintCapture capture;
            // 2 stands for "the parse did not start": it remains if there is no stream and is set
            // again if the initialisation fails.
            int iResult = 2;
            if (pstream != nullptr) {
                iResult =
                    oyaccInitItemized(&yacc, aplexContextDefUdb, pstream, '\'', '"', '.', 1208, 1208, 1200, 1) == 0
                        ? vrk3yyparse(&yacc)
                        : 2;
            }
            // Has to come before the messages and pictures are gathered and the results released:
            // building those strings allocates too, and a failure there would say nothing about
            // the parser.
            failallocDisarm();
            // A nonzero result counts as 16 whatever the return code says; with result 0 the
            // parser's own maximum stands. (1, 8) becomes 16 and (0, 8) stays 8.
            result.ulRc = iResult != 0 ? 16u : static_cast<uint32_t>(yacc.iMaxRc);
            result.strMessages = failallocMessages(capture.text());
            if (pstream == nullptr || iResult == 2)
                result.strMessages += "(no parse)";
            vrktask* ptask = yacc.ptaskResult;
            auto* patom = static_cast<vrkatom*>(yacc.pResult);
            // The picture is taken as text while the tree exists, since the tree is released
            // before this call returns.
            result.strResult = taskPicture(ptask) + (patom != nullptr ? atomPicture(patom) : "");
            if (ptask != nullptr) {
                // The same order as in TearDown(): LOB lists, then the tree that leads to them. A
                // tree left half built by a failed allocation goes through here too.
                _freeLobLists(ptask);
                vrktaskDestroy(ptask);
            }
            vrkatomDestroy(patom);
            oyaccDelete(&yacc);
            omsgsRestaureDefered(nullptr);
            return result;
        };
        EXPECT_GT(failallocSweep(run, 1500), 100);
    }
}
