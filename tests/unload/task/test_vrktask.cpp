/*
 * Exercises a tree of tasks: how far each look-up reaches, what an add refuses, who frees what,
 * and how cloning, cursors, flags, sorting and the dump treat atoms and sub-tasks. Apart from the
 * death test, each test starts from the same five-task tree, built before it and destroyed after
 * it, so a change made in one test doesn't reach the next. Names are handled as pointers from the
 * token table or the interning call, and several checks compare those pointers rather than the
 * letters. An atom or sub-task that was added with result 0 belongs to the tree; a single atom or
 * chain that was refused stays with the test, which has to free it.
 */
#include "vrktask.h"

#include "msgs_capture.h"
#include "ochaine.h"
#include "ochar.h"
#include "olex.h"
#include "olist.h"
#include "omsgs.h"
#include "oname.h"
#include "vrk3token.h"
#include "vrkatom.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

OMSGS_MODULE("$TASK", nullptr);

namespace {

// The same slot gives the same pointer each time, which is what lets the tests compare pname with
// EXPECT_EQ. The table must have been set up first, so SetUp calls tokenInitKeyword before its
// first use.
const char* tok(int iSlot)
{
    return gapnameTotalToken[iSlot];
}

// Makes an atom without source locations; a duplicate message about such an atom shows them as
// (0,0). The caller owns the result until an add accepts it.
vrkatom* integer(int iSlot, int32_t iValue)
{
    return vrkatomCreateInteger(tok(iSlot), iValue, nullptr, nullptr);
}

// PARMLIB <- GLOBAL (adopted: owner only) <- UNLOAD <- SELECT <- ECSTASK, each
// level holding an atom named after itself, and a LOCK option in PARMLIB.
class TaskTree : public testing::Test
{
protected:
    vrktask* pparmlib = nullptr;
    vrktask* pglobal = nullptr;
    vrktask* punload = nullptr;
    vrktask* pselect = nullptr;
    vrktask* pecs = nullptr;

    // LOCK sits on PARMLIB, QUIESCE on GLOBAL and FORMAT on UNLOAD. SELECT and ECSTASK start
    // without atoms, so whatever a look-up finds from them before a test adds more has come from
    // above.
    void SetUp() override
    {
        tokenInitKeyword();
        pparmlib = vrktaskCreateNamed(tok(TOKEN_PARMLIB));
        pglobal = vrktaskCreateNamed(tok(TOKEN_GLOBAL));
        punload = vrktaskCreateNamed(tok(TOKEN_UNLOAD));
        pselect = vrktaskCreateNamed(tok(TOKEN_SELECT));
        pecs = vrktaskCreateNamed(tok(TOKEN_ECSTASK));
        EXPECT_EQ(vrktaskAddSubTask(pglobal, punload), 0);
        EXPECT_EQ(vrktaskAddSubTask(punload, pselect), 0);
        EXPECT_EQ(vrktaskAddSubTask(pselect, pecs), 0);
        // Only the upward pointer is set, so a look-up can climb into PARMLIB, but destroying
        // PARMLIB would not reach GLOBAL. TearDown therefore destroys the two separately.
        pglobal->ptaskOwner = pparmlib; // adoption: no sub-task chain in PARMLIB
        EXPECT_EQ(vrktaskAddAtom(pparmlib, integer(TOKEN_LOCK, 0xE8C5E2)), 0);
        EXPECT_EQ(vrktaskAddAtom(pglobal, integer(TOKEN_QUIESCE, 0xD5D6)), 0);
        EXPECT_EQ(vrktaskAddAtom(punload, integer(TOKEN_FORMAT, 1)), 0);
    }
    void TearDown() override
    {
        // GLOBAL goes before PARMLIB because its owner pointer refers to PARMLIB; in this order
        // that pointer never outlives its target.
        vrktaskDestroy(pglobal); // takes UNLOAD, SELECT and ECSTASK with it
        vrktaskDestroy(pparmlib);
    }
};

// The three look-ups differ in reach: GetAtom sees the task's own atoms, FindAtom climbs as far as
// GLOBAL, and DetermineAtom goes on through the adopted owner into PARMLIB.
TEST_F(TaskTree, AdoptedParmlibIsReachedOnlyByTheInheritingLookUp)
{
    vrkatom* plock = vrktaskGetAtom(pparmlib, tok(TOKEN_LOCK));
    ASSERT_NE(plock, nullptr);
    EXPECT_EQ(vrktaskDetermineAtom(pselect, tok(TOKEN_LOCK)), plock);
    EXPECT_EQ(vrktaskDetermineAtom(pecs, tok(TOKEN_LOCK)), plock);
    EXPECT_EQ(vrktaskFindAtom(pselect, tok(TOKEN_LOCK)), nullptr);
    EXPECT_EQ(vrktaskFindAtom(pecs, tok(TOKEN_LOCK)), nullptr);
    EXPECT_EQ(vrktaskGetAtom(pselect, tok(TOKEN_LOCK)), nullptr); // no inheritance at all

    // FindAtom does climb SELECT, UNLOAD and GLOBAL.
    EXPECT_EQ(vrktaskFindAtom(pecs, tok(TOKEN_QUIESCE)), vrktaskGetAtom(pglobal, tok(TOKEN_QUIESCE)));
    EXPECT_EQ(vrktaskFindAtom(pecs, tok(TOKEN_FORMAT)), vrktaskGetAtom(punload, tok(TOKEN_FORMAT)));
    // A null task and a name held nowhere on the way up both give null, so a caller can't tell the
    // two cases apart from the result.
    EXPECT_EQ(vrktaskDetermineAtom(nullptr, tok(TOKEN_LOCK)), nullptr);
    EXPECT_EQ(vrktaskDetermineAtom(pselect, tok(TOKEN_SKIP)), nullptr);
}

TEST_F(TaskTree, NearestValueWins)
{
    // No task on the path holds MAXRC yet, so 4 is the default.
    EXPECT_EQ(vrktaskDetermineMaxRc(pselect), 4);
    EXPECT_EQ(vrktaskAddAtom(pglobal, integer(TOKEN_MAXRC, 8)), 0);
    EXPECT_EQ(vrktaskDetermineMaxRc(pselect), 8);
    // A stored 0 is a value, not an absence: SELECT now gives 0 instead of GLOBAL's 8. UNLOAD
    // still gives 8, because the search goes upward and never looks into sub-tasks.
    EXPECT_EQ(vrktaskAddAtom(pselect, integer(TOKEN_MAXRC, 0)), 0);
    EXPECT_EQ(vrktaskDetermineMaxRc(pselect), 0);
    EXPECT_EQ(vrktaskDetermineMaxRc(punload), 8);

    // A name has to be unique within one task only, so SELECT may hold its own LOCK and hide
    // PARMLIB's. Seen from UNLOAD, PARMLIB's value still applies.
    EXPECT_EQ(vrktaskAddAtom(pselect, integer(TOKEN_LOCK, 0xD5D6)), 0);
    EXPECT_EQ(vrktaskDetermineAtom(pselect, tok(TOKEN_LOCK))->value.i, 0xD5D6);
    EXPECT_EQ(vrktaskDetermineAtom(punload, tok(TOKEN_LOCK))->value.i, 0xE8C5E2);
}

// The slot accessors: own against inherited, a text only from a character
// atom, the default for an absent integer, the first sub-task of a keyword.
TEST_F(TaskTree, SlotAccessorsTellOwnFromInheritedAndTextFromOtherTypes)
{
    ochar* pchar = ocharCreateFromFixed("OWNER", 5, 850);
    ASSERT_NE(pchar, nullptr);
    // The atom keeps this very text object, as the pointer comparisons below show, and takes over
    // its ownership; that is why the test doesn't destroy pchar.
    ASSERT_EQ(vrktaskAddAtom(pglobal, vrkatomCreateChar(tok(TOKEN_INSTANCE_USER), pchar, nullptr, nullptr)), 0);

    EXPECT_STREQ(vrktaskTokenName(TOKEN_FORMAT), tok(TOKEN_FORMAT));
    EXPECT_EQ(vrktaskOwnAtom(pselect, TOKEN_FORMAT), nullptr);
    EXPECT_EQ(vrktaskInheritedAtom(pselect, TOKEN_FORMAT), vrktaskOwnAtom(punload, TOKEN_FORMAT));
    EXPECT_EQ(vrktaskInheritedAtom(pecs, TOKEN_LOCK), vrktaskOwnAtom(pparmlib, TOKEN_LOCK));

    EXPECT_EQ(vrktaskOwnText(pselect, TOKEN_INSTANCE_USER), nullptr);
    EXPECT_EQ(vrktaskOwnText(pglobal, TOKEN_INSTANCE_USER), pchar);
    EXPECT_EQ(vrktaskInheritedText(pecs, TOKEN_INSTANCE_USER), pchar);
    EXPECT_EQ(vrktaskInheritedText(pecs, TOKEN_FORMAT), nullptr); // an integer atom is no text

    // FORMAT is 1 on UNLOAD, so the default of -7 is ignored; SKIP is on no level, so the default
    // comes back unchanged.
    EXPECT_EQ(vrktaskInheritedInt(pecs, TOKEN_FORMAT, -7), 1);
    EXPECT_EQ(vrktaskInheritedInt(pecs, TOKEN_SKIP, -7), -7);

    EXPECT_EQ(vrktaskFirstSubTask(pglobal, TOKEN_UNLOAD), punload);
    EXPECT_EQ(vrktaskFirstSubTask(punload, TOKEN_SELECT), pselect);
    EXPECT_EQ(vrktaskFirstSubTask(punload, TOKEN_BACKUP), nullptr);
}

TEST_F(TaskTree, DuplicateAtomIsReportedAndTheFirstKept)
{
    // The message takes its start from the first pair of locStart, (2,7), and its end from the
    // second pair of locEnd, (3,4). The pairs (2,12) in locStart and (2,7) in locEnd are not
    // printed, so mixing up the two would show in the text.
    olexLocation locStart = {2, 7, 2, 12, 0};
    olexLocation locEnd = {2, 7, 3, 4, 0};
    vrkatom* pfirst = vrktaskGetAtom(punload, tok(TOKEN_FORMAT));
    vrkatom* psecond = vrkatomCreateInteger(tok(TOKEN_FORMAT), 2, &locStart, &locEnd);
    MsgsCapture capture;
    EXPECT_EQ(vrktaskAddAtom(punload, psecond), VRKTASK_RC_DUPLICATE);
    EXPECT_EQ(capture.text(), "VRKU010I ITEM STARTING AT (2,7) ENDING AT(3,4)\n"
                              "VRKU031E DUPLICATE KEYWORD OR STATEMENT FORMAT\n");
    EXPECT_EQ(vrktaskGetAtom(punload, tok(TOKEN_FORMAT)), pfirst);
    vrkatomDestroy(psecond); // refused: still the caller's
    // Adding a null atom does nothing and counts as success, unlike the refused duplicate above.
    EXPECT_EQ(vrktaskAddAtom(punload, nullptr), 0u);
}

TEST_F(TaskTree, AtomListMovesInKeepsFirstOfEachNameAndIsConsumed)
{
    olist* plist = olistCreateRef(nullptr, nullptr);
    vrkatom* pskip = integer(TOKEN_SKIP, 10);
    vrkatom* pmaxrows = integer(TOKEN_MAXROWS, 5);
    olistAppend(plist, olistCreateRefItem(plist, 0, pskip));
    olistAppend(plist, olistCreateRefItem(plist, 0, nullptr)); // skipped
    olistAppend(plist, olistCreateRefItem(plist, 0, integer(TOKEN_SKIP, 20)));
    olistAppend(plist, olistCreateRefItem(plist, 0, pmaxrows));
    olistAppend(plist, olistCreateRefItem(plist, 0, integer(TOKEN_FORMAT, 3))); // held before the call

    MsgsCapture capture;
    // A duplicate doesn't stop the walk: SKIP 10 goes in, SKIP 20 is refused, MAXROWS still goes
    // in, and FORMAT 3 is refused because UNLOAD already holds FORMAT 1. The result is the
    // duplicate code even though two atoms were installed. The list and the refused atoms are used
    // up by the call, so nothing is freed here, in contrast to a refused vrktaskAddAtom.
    EXPECT_EQ(vrktaskAddAtomListRef(punload, plist), VRKTASK_RC_DUPLICATE);
    EXPECT_EQ(capture.text(), "VRKU010I ITEM STARTING AT (0,0) ENDING AT(0,0)\n"
                              "VRKU031E DUPLICATE KEYWORD OR STATEMENT SKIP\n"
                              "VRKU010I ITEM STARTING AT (0,0) ENDING AT(0,0)\n"
                              "VRKU031E DUPLICATE KEYWORD OR STATEMENT FORMAT\n");
    EXPECT_EQ(vrktaskGetAtom(punload, tok(TOKEN_SKIP)), pskip);
    EXPECT_EQ(vrktaskGetAtom(punload, tok(TOKEN_MAXROWS)), pmaxrows);
    EXPECT_EQ(vrktaskGetAtom(punload, tok(TOKEN_FORMAT))->value.i, 1);
    EXPECT_EQ(vrktaskAddAtomListRef(punload, nullptr), 0u);
}

TEST_F(TaskTree, TaskChainAtomInstallsTheSubTasks)
{
    // A task of its own is used because UNLOAD already has a sub-task chain, and a task refuses a
    // second one.
    vrktask* pdatabase = vrktaskCreateNamed(tok(TOKEN_DATABASE));
    ochaine* pchaine = ochaineCreate(0, vrktaskChaineClone, vrktaskChaineDestroy);
    vrktask* pbackup = vrktaskCreateNamed(tok(TOKEN_BACKUP));
    ochaineAppend(pchaine, pbackup);
    olist* plist = olistCreateRef(nullptr, nullptr);
    // The atom has no name and carries the chain's address as its value. Its type makes the list
    // call install that chain as the task's sub-tasks instead of filing the atom under a name.
    olistAppend(plist, olistCreateRefItem(plist, 0,
                                          vrkatomCreate(nullptr, AT_TASKCHAINE, 0, reinterpret_cast<uintptr_t>(pchaine),
                                                        nullptr, nullptr)));
    EXPECT_EQ(vrktaskAddAtomListRef(pdatabase, plist), 0u);
    // The chain itself is installed, not a copy, and its members get their owner set. Destroying
    // pdatabase then frees the chain and BACKUP as well.
    EXPECT_EQ(vrktaskGetSubTasks(pdatabase), pchaine);
    EXPECT_EQ(pbackup->ptaskOwner, pdatabase);
    vrktaskDestroy(pdatabase);
}

TEST_F(TaskTree, RemovedAtomIsGoneAndItsNameFreeAgain)
{
    // Removal hands the atom back to the caller, who must destroy it. The name is then free, so
    // the later add returns 0 rather than the duplicate code.
    vrkatom* patom = vrktaskRemoveAtom(punload, tok(TOKEN_FORMAT));
    ASSERT_NE(patom, nullptr);
    EXPECT_EQ(vrktaskGetAtom(punload, tok(TOKEN_FORMAT)), nullptr);
    EXPECT_EQ(vrktaskFindAtom(pselect, tok(TOKEN_FORMAT)), nullptr);
    EXPECT_EQ(vrktaskRemoveAtom(punload, tok(TOKEN_FORMAT)), nullptr);
    vrkatomDestroy(patom);
    EXPECT_EQ(vrktaskAddAtom(punload, integer(TOKEN_FORMAT, 9)), 0u);
    EXPECT_EQ(vrktaskGetAtom(punload, tok(TOKEN_FORMAT))->value.i, 9);
}

TEST_F(TaskTree, ShallowAndDeepClones)
{
    vrktaskSetDb2Allowed(punload, 1);
    vrktask* pbackup = vrktaskCreateNamed(tok(TOKEN_BACKUP));
    EXPECT_EQ(vrktaskAddSubTask(punload, pbackup), 0);
    ochar* pchar = ocharCreateFromFixed("T", 1, 850);
    vrkatom* pshared = vrkatomCreateChar(tok(TOKEN_TBNAME), pchar, nullptr, nullptr);
    // With ownership off, a clone shares the text pointer instead of copying the text, and
    // destroying either atom leaves the text alone. The test frees it once, at the end.
    vrkatomSetOwned(pshared, 0);
    EXPECT_EQ(vrktaskAddAtom(punload, pshared), 0);

    // A shallow clone gets new atoms and the flags, but no sub-tasks and no owner, so it inherits
    // nothing until it is put under a task.
    vrktask* pshallow = vrktaskClone(punload, 0);
    EXPECT_EQ(pshallow->pname, tok(TOKEN_UNLOAD));
    EXPECT_EQ(vrktaskGetSubTasks(pshallow), nullptr);
    EXPECT_EQ(pshallow->ptaskOwner, nullptr);
    EXPECT_TRUE(vrktaskIsDb2Allowed(pshallow));
    vrkatom* pformat = vrktaskGetAtom(pshallow, tok(TOKEN_FORMAT));
    ASSERT_NE(pformat, nullptr);
    EXPECT_NE(pformat, vrktaskGetAtom(punload, tok(TOKEN_FORMAT)));
    EXPECT_EQ(vrktaskGetAtom(pshallow, tok(TOKEN_TBNAME))->value.pchar, pchar); // not owned: shared
    vrktaskDestroy(pshallow);

    vrktask* pdeep = vrktaskClone(punload, 1);
    ochaine* pchaine = vrktaskGetSubTasks(pdeep);
    ASSERT_NE(pchaine, nullptr);
    // SELECT from SetUp and the BACKUP added above, in their original chain order. The copies are
    // new tasks, and the cloning goes down to ECSTASK.
    ASSERT_EQ(pchaine->iItemCount, 2);
    vrktask* pfirst = static_cast<vrktask*>(pchaine->pitemTop);
    EXPECT_EQ(pfirst->pname, tok(TOKEN_SELECT));
    EXPECT_NE(pfirst, pselect);
    EXPECT_EQ(pfirst->next->pname, tok(TOKEN_BACKUP));
    ASSERT_NE(vrktaskGetSubTasks(pfirst), nullptr); // the ECSTASK under it too
    EXPECT_EQ(static_cast<vrktask*>(vrktaskGetSubTasks(pfirst)->pitemTop)->pname, tok(TOKEN_ECSTASK));
    vrktaskDestroy(pdeep);
    ocharDestroy(pchar);
}

TEST_F(TaskTree, CursorWalksOneNameInChainOrder)
{
    vrktask* pbackup = vrktaskCreateNamed(tok(TOKEN_BACKUP));
    vrktask* psecond = vrktaskCreateNamed(tok(TOKEN_SELECT));
    EXPECT_EQ(vrktaskAddSubTask(punload, pbackup), 0);
    EXPECT_EQ(vrktaskAddSubTask(punload, psecond), 0);

    vrktaskCursor cursor;
    vrktaskCursorInit(&cursor, punload, tok(TOKEN_SELECT), 1);
    // The chain is SELECT, BACKUP, SELECT. Init already stands on the first match, so Get comes
    // before any Next; Next then passes over BACKUP, and at the end it keeps giving null however
    // often it is called.
    EXPECT_EQ(vrktaskCursorGet(&cursor), pselect);
    EXPECT_EQ(vrktaskCursorNext(&cursor), psecond);
    EXPECT_EQ(vrktaskCursorNext(&cursor), nullptr);
    EXPECT_EQ(vrktaskCursorNext(&cursor), nullptr);

    vrktaskCursorInit(&cursor, punload, tok(TOKEN_BACKUPCAT), 1);
    EXPECT_EQ(vrktaskCursorGet(&cursor), nullptr);
    // ECSTASK has no sub-task chain at all; the cursor treats that like a chain without a match.
    vrktaskCursorInit(&cursor, pecs, tok(TOKEN_SELECT), 1);
    EXPECT_EQ(vrktaskCursorGet(&cursor), nullptr);
}

TEST_F(TaskTree, FlagsAndTheirCompositeTests)
{
    vrktask* psecond = vrktaskCreateNamed(tok(TOKEN_SELECT));
    EXPECT_EQ(vrktaskAddSubTask(punload, psecond), 0);
    EXPECT_EQ(vrktaskGetFirstNonDB2Select(punload), pselect);
    vrktaskSetUnsupportedSelect(pselect, 1);
    EXPECT_EQ(vrktaskGetFirstNonDB2Select(punload), psecond);
    psecond->ulFlags |= VRKTASK_F_DB2_FORCED; // flag 4 alone does not make it skip
    EXPECT_EQ(vrktaskGetFirstNonDB2Select(punload), psecond);
    vrktaskSetUnsupportedSelect(psecond, 1);
    EXPECT_EQ(vrktaskGetFirstNonDB2Select(punload), nullptr);

    struct Case
    {
        uint32_t ulFlags;
        int iDb2, iNative;
    };
    // Each row is the flags, then the two expected answers. Bits 4 and 8 each make a DB2 select,
    // bit 1 alone makes it neither kind, and bits 2 and 16 change nothing: 3 is 1 with 2 and
    // answers as 1 does. With flag 4 the select counts as DB2 here, yet
    // vrktaskGetFirstNonDB2Select above still returned it, so the two tests are not opposites.
    const Case cases[] = {{0, 0, 1}, {1, 0, 0}, {2, 0, 1}, {3, 0, 0}, {4, 1, 0}, {8, 1, 0}, {16, 0, 1}};
    for (const Case& c : cases) {
        psecond->ulFlags = c.ulFlags;
        EXPECT_EQ(vrktaskIsDb2Select(psecond), c.iDb2) << c.ulFlags;
        EXPECT_EQ(vrktaskIsNativeSelect(psecond), c.iNative) << c.ulFlags;
    }
    psecond->ulFlags = 0xFF;
    vrktaskSetInvalid(psecond, 0);
    vrktaskSetUnloadPhysique(psecond, 0);
    // Only the two bits of these setters may be cleared: 0xFF without 0x11 leaves 0xEE.
    EXPECT_EQ(psecond->ulFlags, 0xFFu & ~0x11u);
}

TEST_F(TaskTree, SecondSubTaskChainIsRefused)
{
    ochaine* pchaine = ochaineCreate(0, vrktaskChaineClone, vrktaskChaineDestroy);
    EXPECT_EQ(vrktaskSetSubTaskChaine(punload, pchaine), VRKTASK_RC_DUPLICATE);
    // Null is refused too when a chain is present, so this call can't be used to detach one. On a
    // task without a chain null is accepted and changes nothing.
    EXPECT_EQ(vrktaskSetSubTaskChaine(punload, nullptr), VRKTASK_RC_DUPLICATE);
    EXPECT_EQ(static_cast<vrktask*>(vrktaskGetSubTasks(punload)->pitemTop), pselect);
    // The refused chain still belongs to the caller.
    ochaineDestroy(pchaine);

    vrktask* pbare = vrktaskCreateNamed(tok(TOKEN_DATABASE));
    EXPECT_EQ(vrktaskSetSubTaskChaine(pbare, nullptr), 0u);
    EXPECT_EQ(vrktaskGetSubTasks(pbare), nullptr);
    vrktaskDestroy(pbare);
}

TEST_F(TaskTree, SortGivesTheComparisonSubTaskPointers)
{
    vrktask* pbackup = vrktaskCreateNamed(tok(TOKEN_BACKUP));
    EXPECT_EQ(vrktaskAddSubTask(punload, pbackup), 0);
    // As with qsort, the comparison gets the addresses of task pointers, not the tasks, hence the
    // double indirection. BACKUP was appended after SELECT and has to come out on top.
    EXPECT_EQ(vrktaskSortSubTask(punload,
                                 [](const void* pa, const void* pb) {
                                     return std::strcmp((*static_cast<vrktask* const*>(pa))->pname,
                                                        (*static_cast<vrktask* const*>(pb))->pname);
                                 }),
              0);
    EXPECT_EQ(static_cast<vrktask*>(vrktaskGetSubTasks(punload)->pitemTop), pbackup);
}

// Writer threads add atoms (the table grows and rehashes) while readers look
// an existing option up: every look-up must find it.
TEST_F(TaskTree, LookUpsStaySafeWhileWritersAddAtoms)
{
    std::vector<std::string> names;
    for (int i = 0; i < 4000; i++)
        names.push_back("OUTPUT_" + std::to_string(i));
    std::vector<const char*> interned;
    // The final look-up passes the same interned pointer that the add used.
    for (const std::string& s : names)
        interned.push_back(onameInternGlobal(s.c_str()));
    vrkatom* pformat = vrktaskGetAtom(punload, tok(TOKEN_FORMAT));

    std::atomic<bool> boDone{false};
    std::atomic<int> iMisses{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; r++)
        readers.emplace_back([&] {
            // Readers take no lock themselves. SELECT has no FORMAT, so each look-up climbs into
            // UNLOAD, the very table the writers are growing. FORMAT is there from the start and
            // is never removed, so any other result is a miss.
            while (!boDone.load())
                if (vrktaskFindAtom(pselect, tok(TOKEN_FORMAT)) != pformat)
                    iMisses++;
        });
    std::vector<std::thread> writers;
    for (int w = 0; w < 2; w++)
        writers.emplace_back([&, w] {
            // One writer takes the even indexes and the other the odd ones, so no name is added
            // twice and each add must return 0.
            for (size_t i = static_cast<size_t>(w); i < interned.size(); i += 2) {
                vrktaskLock(punload);
                EXPECT_EQ(vrktaskAddAtom(punload,
                                         vrkatomCreateInteger(interned[i], static_cast<int32_t>(i), nullptr, nullptr)),
                          0);
                vrktaskUnlock(punload);
            }
        });
    for (std::thread& t : writers)
        t.join();
    // The flag is set only after the writers have been joined, so the readers keep looking up
    // until the last add. Without it their loops would not end and the joins below would hang.
    boDone = true;
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(iMisses.load(), 0);
    EXPECT_EQ(vrktaskGetAtom(punload, interned[3999])->value.i, 3999);
}

TEST_F(TaskTree, DumpListsAtomsAndSubTasksButNotRemovedOnes)
{
    // mkstemp writes the chosen name into this array, so it can't be a string literal. The
    // descriptor is closed at once because only the name is needed.
    char acTemplate[] = "/tmp/task_dump_XXXXXX";
    int iFd = mkstemp(acTemplate);
    ASSERT_NE(iFd, -1);
    close(iFd);
    char acSelection[] = "$TASK ";
    ASSERT_EQ(omsgsInitTraceSelection(acSelection), 0);
    ASSERT_EQ(omsgsInitMessageFileName(acTemplate), 0);
    ASSERT_EQ(omsgsOpenSysprint(), 0);
    vrkatomDestroy(vrktaskRemoveAtom(punload, tok(TOKEN_FORMAT)));
    EXPECT_EQ(vrktaskAddAtom(punload, integer(TOKEN_SKIP, 3)), 0);
    vrktaskTraceMsgsService(punload, "$TASK");
    // Measured between the dump and the traces, the size marks where the dump ends in the file:
    // the part before is compared in full, the part after only by fragments.
    size_t ulDumpEnd = static_cast<size_t>(std::filesystem::file_size(acTemplate));
    vrktaskTrace(pecs);
    vrktaskTrace(nullptr);
    omsgsCloseSysprint();
    // The message file and the trace selection are process-wide settings, so they are reset for
    // the tests that follow.
    EXPECT_EQ(omsgsInitMessageFileName(nullptr), 0);
    omsgsDestroyTraceSelection();

    std::ifstream in(acTemplate);
    std::stringstream ss;
    ss << in.rdbuf();
    std::remove(acTemplate);
    char acExpected[512];
    // Each SUBTASK and END SUBTASK line carries the address of the task being dumped, not that of
    // a child. The END lines come from the inside out: ECSTASK, SELECT, UNLOAD. ECSTASK gets one
    // as well, although it has no sub-tasks.
    std::snprintf(acExpected, sizeof(acExpected),
                  "UNLOAD\nPointer: %p \nOwner: %p \nDICTIONNAIRE : \nEntry 1   NAME : SKIP\n"
                  "ATOM SKIP (0:0-0:0) Type INTEGER \n    !3!\nSUBTASK %p|1\nSELECT\nPointer: %p \nOwner: %p \n"
                  "DICTIONNAIRE : \nSUBTASK %p|1\nECSTASK\nPointer: %p \nOwner: %p \nDICTIONNAIRE : \n"
                  "\nNO SUBTASKS \nEND SUBTASK %p\nEND SUBTASK %p\nEND SUBTASK %p\n",
                  static_cast<void*>(punload), static_cast<void*>(pglobal), static_cast<void*>(punload),
                  static_cast<void*>(pselect), static_cast<void*>(punload), static_cast<void*>(pselect),
                  static_cast<void*>(pecs), static_cast<void*>(pselect), static_cast<void*>(pecs),
                  static_cast<void*>(pselect), static_cast<void*>(punload));
    EXPECT_EQ(ss.str().substr(0, ulDumpEnd), acExpected);
    std::string sTrace = ss.str().substr(ulDumpEnd);
    EXPECT_NE(sTrace.find("TASK :\nECSTASK\nPointer: "), std::string::npos) << sTrace;
    EXPECT_NE(sTrace.find("TASK : NULL\n"), std::string::npos) << sTrace;
}

TEST(TaskDeath, RequiredPointers)
{
    // EXPECT_DEATH runs the call in a child process and matches its error output, so this process
    // goes on, and ptask below still has to be destroyed here.
    EXPECT_DEATH(vrktaskClone(nullptr, 0), "ptaskSource != nullptr");
    vrktask* ptask = vrktaskCreateNamed(nullptr);
    // A task without a sub-task chain breaks this function's precondition, whereas
    // vrktaskGetSubTasks simply returns null for it.
    EXPECT_DEATH(vrktaskGetFirstNonDB2Select(ptask), "pchaineSubTask != nullptr");
    vrktaskDestroy(ptask);
}

} // namespace
