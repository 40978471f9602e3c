// Control texts and SELECT texts mutated at random go through the control
// parser: whatever the bytes, the parse ends with a result, never a fault, and
// releases everything it made (the sanitizer build checks both). ZAL_SEED and
// ZAL_MS choose another seed and a longer run.
#include "print_capture.h"

#include "olist.h"
#include "ochaine.h"
#include "ostream.h"
#include "oyacc.h"
#include "vrk3token.h"
#include "vrk3udb.h"
#include "vrk3yacc.h"
#include "vrkatom.h"
#include "vrktask.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>

namespace {

// Seeds for the even rounds. A seed need not be a text that the grammar accepts, since either
// outcome of a parse passes: the sixth opens with LOADOPT instead of a statement and breaks off
// after PREFORMAT, and the last repeats LOB IN at several places within one UNLOAD.
const char* const apzcControlTexts[] = {
    "GLOBAL LOCK NO QUIESCE NO DB2 FORCE MAXRC 4;\nUNLOAD TABLESPACE USERSPACE1\n"
    "  SELECT * FROM DB2INST1.EMPLOYEE;\n  OUTPUT(\"employee.del\")\n  FORMAT DELIMITED;\n",
    "UNLOAD TABLESPACE TS1 OUTPUT(\"/o/f1\", ON REMOTE HOST \"f2\" APPEND,\n"
    "  ON \"hostx\" HOST (\"/d1\", \"/d2/\", \"\") \"f3\" REPLACE FOR PARTS(1, 3:5),\n"
    "  ON CURRENT HOST \"f4\" FOR PARTS(ALL)) PART(1, 3:5, 999) THREADS 4\n"
    "  LOB IN(\"/lob\" FOR PARTS(1), \"/lob2/\") LOBFILE(\"l1\", \"l2\");\n",
    "UNLOAD TABLESPACE TS1\n  USING BACKUP DATABASE DB1 FROM \"/bk1\", \"/bk2\"\n"
    "  TAKEN AT 20261216123456 WITH 8 BUFFERS;\n  FORMAT IXF;\n"
    "  SELECT A, B FROM T WHERE C = 'a;b';\n  TARGET KEYS((C1, 3) PARTS(1, 4:6));\n"
    "  CCSID(1208) ASIS;\n",
    "GLOBAL USING BACKUP CATALOG DBC USE TSM TSMNODE \"N1\" OPEN 4 SESSIONS CATN 2;;\n"
    "UNLOAD DATABASE DB1 PART(ALL) THREADS 2\n"
    "  USING BACKUP DATABASE DB1 TABLESPACE(\"TS1\", \"TS2\") LOAD \"/lib/x.so\" PARALLELISM 3;\n"
    "  MAXROWS 10;",
    "UNLOAD TABLESPACE TS1 OPTIONS NULL '?' 'N' DATE DATE_C TIMESTAMP TIMESTAMP_F\n"
    "  NULLPOS BEFORE LENGTH REAL EOL OFF LLS OFF DOUBLE DELIM ON DATEDELIM '' TIMEDELIM '.';\n"
    "  SELECT * FROM T; FORMAT ASC LOADFILE(\"/l/f\") LOADOPT(RESUME YES REPLACE ASCII)\n"
    "  FORMAT DELIMITED SEP ',' DELIM '\"' HEADER EXTERNAL \"h\";",
    "LOADOPT RESUME YES REPLACE ASCII FOO(A B)\n  SORTDEVT SYSDA, PREFORMAT ",
    "UNLOAD TABLESPACE T PART(1) LOB IN(\"/a\") LOB IN(\"/b\") OUTPUT(\"x\") LOBFILE(\"a\")\n"
    "  SELECT * FROM T; TARGET KEYS(DEFAULT) LOADFILE(\"f\") LOADOPT(RESUME YES) LOB IN(\"/c\" FOR PARTS(2))\n"
    "  USING BACKUP DATABASE D TABLESPACE(\"A\") FROM \"/x\" TAKEN AT 20200101010101 WITH 2 BUFFERS;\n"
    "    FORMAT DEL LOB IN(\"/e\") LOB IN(\"/f\");\n"
    "UNLOAD TABLESPACE U LOB IN(\"/g\") SELECT * FROM V; LOB IN(\"/h\");",
};

// Bare SELECTs, without the UNLOAD in front or the semicolon behind. The test puts both around the
// text after it has been mutated, so that the damage falls inside the SELECT and the frame stays
// whole.
const char* const apzcSelectTexts[] = {
    "SELECT C1 AS X, T.C2, 'abc' || C3, C4 + 3 * (C5 - 2.5) FROM DB.Q.T T WHERE C1 BETWEEN 1 AND 10"
    " AND NOT C2 IN (1, 'a', 2.5E3) OR C3 LIKE 'a%' ESCAPE '!' ORDER BY 1 DESC",
    "SELECT CASE WHEN C1 > 0 THEN 'P' WHEN C1 < 0 THEN 'N' ELSE 'Z' END,"
    " CASE C2 WHEN 1 THEN C3 ELSE NULL END FROM T",
    "SELECT DATE('2004-02-28') + 3 DAYS - 1 MONTH, CURRENT TIMESTAMP, TIME('12:00:00'),"
    " SUBSTR(C1, 2, 3), STRIP(C2, BOTH, 'x'), VALUE(C3, 0), DECIMAL(C4, 11, 2), CEILING(C5)"
    " FROM T WHERE C6 IS NOT NULL AND YEAR(C7) = 2004",
};

// Words of both vocabularies, so that mutations reach deep into the rules.
const char* const apzcWords[] = {
    " SELECT ",      " UNLOAD ",
    " TABLESPACE ",  " GLOBAL ",
    " DATABASE ",    " PART(",
    " PARTS(",       " FOR ",
    " ALL ",         " OUTPUT(",
    " LOB IN(",      " LOBFILE(",
    " FORMAT ",      " DELIMITED ",
    " ASC ",         " DSNTIAUL ",
    " IXF ",         " INTO ",
    " MODIFIED BY ", " OPTIONS ",
    " NULL ",        " DATE ",
    " CCSID(",       " USING BACKUP ",
    " CATALOG ",     " TAKEN AT ",
    " TARGET ",      " KEYS(",
    " TABLE(",       " DEFAULT ",
    " LOADFILE(",    " LOADOPT(",
    " HEADER ",      " EXTERNAL ",
    " WHERE ",       " ORDER BY ",
    " CASE ",        " WHEN ",
    " THEN ",        " ELSE ",
    " END ",         " BETWEEN ",
    " IN (",         " LIKE ",
    " ESCAPE ",      " IS NOT NULL ",
    " DECIMAL(",     " SUBSTR(",
    " STRIP(",       " CURRENT ",
    " DAYS ",        " VALUE(",
    " IF ",          " 999 ",
    " 1000 ",        " -1 ",
    " 4:2 ",         " 99999999999999 ",
    " '' ",          " \"\" ",
    " ; ",           " ) ",
    " ( ",           " , ",
};

// Mutations of a text: overwrite, insert or delete a byte, copy a slice
// elsewhere, or insert a word, a few times over.
std::string _mutate(std::mt19937& gen, std::string str)
{
    // The zero byte at the end is written out so that it can be drawn: sizeof counts it and the
    // terminator the compiler adds, and the 1 taken off below drops just the terminator.
    static const char acBytes[] = "();,:'\"*.-+|=<>%!0123456789AZaz \n\t\xFF\x80\0";
    // Six edits, 0 to 5, the last of them under default. The C++ standard fixes the numbers of
    // mt19937 but not how a distribution maps them, so a seed gives the same texts again with the
    // same standard library.
    std::uniform_int_distribution<int> pick(0, 5);
    int iEdits = 1 + static_cast<int>(gen() % 6);
    for (int i = 0; i < iEdits; i++) {
        // The position runs from 0 to the size inclusive. The size itself means the end of the
        // text, where inserting is allowed; overwriting and erasing check for it and then do
        // nothing.
        size_t ulAt = str.empty() ? 0 : gen() % (str.size() + 1);
        char c = (gen() & 1) ? acBytes[gen() % (sizeof(acBytes) - 1)] : static_cast<char>(gen());
        switch (pick(gen)) {
        case 0:
            if (ulAt < str.size())
                str[ulAt] = c;
            break;
        case 1: str.insert(ulAt, 1, c); break;
        case 2:
            if (ulAt < str.size())
                str.erase(ulAt, 1 + gen() % 8);
            break;
        case 3: {
            // An empty text has to be told apart here, because the remainder by its size would
            // divide by zero. The slice is 0 to 23 bytes, cut short by substr at the end of the
            // text, and is a copy, so inserting it into its own source does no harm.
            size_t ulFrom = str.empty() ? 0 : gen() % str.size();
            str.insert(ulAt, str.substr(ulFrom, gen() % 24));
            break;
        }
        case 4: str.insert(ulAt, apzcWords[gen() % std::size(apzcWords)]); break;
        // The sixth edit cuts the text off at the position, which can leave it empty. Later edits
        // of the same round then work from position 0.
        default: str.resize(ulAt); break;
        }
    }
    return str;
}

// Goes down the task tree and destroys the paths of a task's LOB list before the list that leads
// to them. It has to run ahead of vrktaskDestroy, since the lists are reached through the atoms of
// tasks that must still exist.
void _freeLobLists(vrktask* ptask)
{
    if (vrkatom* patom = vrktaskGetAtom(ptask, gapnameTotalToken[TOKEN_LOB])) {
        olist* plist = patom->value.plist;
        for (olistRefItem* pref = static_cast<olistRefItem*>(plist->pitemTop); pref != nullptr; pref = pref->next)
            udbLobPathDestroy(static_cast<udbLobPath*>(pref->pRef));
        olistDestroy(plist);
    }
    if (ochaine* pchaine = vrktaskGetSubTasks(ptask))
        for (vrktask* psub = static_cast<vrktask*>(pchaine->pitemTop); psub != nullptr; psub = psub->next)
            _freeLobLists(psub);
}

// One parse of a text, then everything it left is released.
void _parseAndRelease(const std::string& strText)
{
    // The length goes with the bytes because a mutated text can hold zero bytes, at which a plain
    // C string would end.
    ostream* pstream = ostreamCreateFromBuffer(strText.data(), static_cast<int32_t>(strText.size()));
    ASSERT_NE(pstream, nullptr);
    oyacc yacc;
    int iResult;
    {
        // The capture covers the set-up and the parse, whose messages about broken texts would
        // otherwise flood the test's output. It ends with this block, before the result is judged.
        PrintCapture capture;
        ASSERT_EQ(oyaccInitItemized(&yacc, aplexContextDefUdb, pstream, '\'', '"', '.', 1208, 1208, 1200, 1), 0u);
        iResult = vrk3yyparse(&yacc);
    }
    // A yacc parser returns 0 for a text it accepts and 1 for one it rejects. Both are right for a
    // mutated text, which is printed if something else comes back.
    EXPECT_TRUE(iResult == 0 || iResult == 1) << strText;
    // Both results are taken out of the parser's state before oyaccDelete ends it. They are
    // released whatever the parse returned, because a rejected text can leave a partly built tree
    // or atom behind.
    vrktask* ptask = yacc.ptaskResult;
    vrkatom* patom = static_cast<vrkatom*>(yacc.pResult);
    oyaccDelete(&yacc);
    if (ptask != nullptr) {
        _freeLobLists(ptask);
        vrktaskDestroy(ptask);
    }
    vrkatomDestroy(patom);
}

TEST(ControlParseRandom, MutatedTextsEndWithAResultAndReleaseAll)
{
    tokenInitKeyword();
    const char* pzcSeed = std::getenv("ZAL_SEED");
    const char* pzcMs = std::getenv("ZAL_MS");
    std::mt19937 gen(pzcSeed ? static_cast<unsigned>(std::atoi(pzcSeed)) : 20261216u);
    // A fixed number of texts, so that every run parses the same ones; ZAL_MS
    // asks for a run of that many milliseconds instead.
    const int iRoundsWanted = 400;
    auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(pzcMs ? std::atoi(pzcMs) : 0);
    // Without ZAL_MS the loop counts 400 rounds and the clock is not asked. The round number also
    // picks the kind of text: even rounds mutate a control text, odd ones a SELECT.
    for (int iRound = 0; pzcMs != nullptr ? std::chrono::steady_clock::now() < tEnd : iRound < iRoundsWanted;
         iRound++) {
        std::string strText;
        if (iRound % 2 == 0)
            strText = _mutate(gen, apzcControlTexts[gen() % std::size(apzcControlTexts)]);
        else
            strText = "UNLOAD TABLESPACE TS1\n  " + _mutate(gen, apzcSelectTexts[gen() % std::size(apzcSelectTexts)]) +
                      ";\n  FORMAT IXF;\n";
        _parseAndRelease(strText);
        // An ASSERT in the helper returns from the helper alone, so the loop has to ask for
        // failures itself. Stopping at the first one leaves its text as the last in the output.
        if (::testing::Test::HasFailure())
            break;
    }
}

} // namespace
