/*
 * Exercises the trace path from end to end. A selection text fills the dictionary gpstrdictTrace,
 * trace and debug calls look up their word there and post records to a message queue, and the
 * server's functions turn received records into lines of per-word files. The tests play both sides
 * in one process: they post, take the record back with receive and hand it to _msgsWriteTrace.
 * Files must be opened after the selection is built and closed before the tests read them. The
 * selection, the gboArianeExist flag and the queue id are process-wide, so each test sets up what
 * it needs.
 */
#include "omsgs.h"
#include "omsgs_int.h"

#include "omsgs_fixture.h"
#include "omsgs_table.h"
#include "ostrdict.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using OmsgsTrace = OmsgsTest;

// Builds the selection from a text, as the module's start does.
void select(const char* pzcText)
{
    // The function takes a writable buffer, so the literal is copied, with its terminating NUL
    // included in the range.
    std::vector<char> acText(pzcText, pzcText + std::strlen(pzcText) + 1);
    ASSERT_EQ(omsgsInitTraceSelection(acText.data()), 0);
}

bool isSelected(const char* pzcWord)
{
    // Meant for a selection whose files are not yet opened: _msgsOpenTraces can change the stored
    // value, for example to 0 when a file is refused.
    return ostrdictLoad(gpstrdictTrace, pzcWord) == OMSGS_SELECTED;
}

TEST_F(OmsgsTrace, SelectionTakesOnlyWordsEndedByABlank)
{
    struct Case
    {
        const char* pzcText;
        std::vector<const char*> selected;
        std::vector<const char*> notSelected;
        int boAriane;
    };
    // The last word counts only if a blank follows it, so "$OLEX $CTRL" selects just $OLEX.
    // Leading and repeated blanks produce no empty words, and the newline after the last blank is
    // not taken as a word, which leaves two entries for the $EVAL case.
    const Case cases[] = {
        {"$OLEX $CTRL ", {"$OLEX", "$CTRL"}, {"$EVAL"}, 0},
        {"$OLEX $CTRL", {"$OLEX"}, {"$CTRL"}, 0},
        {"$OLEX", {}, {"$OLEX"}, 0},
        {"", {}, {"$OLEX"}, 0},
        {"  $EVAL   $ARIANE \n", {"$EVAL", "$ARIANE"}, {""}, 1},
        {"$CONVERTD ", {"$CONVERTD"}, {"$CONVERT"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcText);
        // Set beforehand so that a selection without $ARIANE has to clear the flag, not merely
        // leave it alone.
        gboArianeExist = 1;
        select(c.pzcText);
        // The count catches entries the word lists would not show, such as an empty word made from
        // two blanks in a row.
        EXPECT_EQ(ostrdictGetCount(gpstrdictTrace), c.selected.size());
        for (const char* pzcWord : c.selected)
            EXPECT_TRUE(isSelected(pzcWord)) << pzcWord;
        // The empty string passes here without a lookup; only the count above speaks for it.
        for (const char* pzcWord : c.notSelected)
            EXPECT_FALSE(pzcWord[0] != '\0' && isSelected(pzcWord)) << pzcWord;
        EXPECT_EQ(gboArianeExist, c.boAriane);
    }
}

TEST_F(OmsgsTrace, TraceFileNames)
{
    struct Case
    {
        const char* pzcWorkDir;
        const char* pzcWord;
        int iPid;
        const char* pzcName;
    };
    // The pid is padded to at least five digits and never cut: 7 becomes 00007, while 4194304
    // keeps its seven digits. With no working directory the name goes to /var/tmp and gains a dot
    // and six X's, the part that is replaced when the file is created.
    const Case cases[] = {
        {"/w/", "$OLEX", 1234, "/w/$OLEX_01234"},
        {nullptr, "$OLEX", 1234, "/var/tmp/$OLEX_01234.XXXXXX"},
        {"/w/", "$CONVERTD", 7, "/w/$CONVERTD_00007"},
        {"/w/", "$EVAL", 4194304, "/w/$EVAL_4194304"},
    };
    for (const Case& c : cases) {
        char acName[512];
        ASSERT_EQ(_msgsTraceFileName(acName, sizeof(acName), c.pzcWord, c.iPid, c.pzcWorkDir), 0);
        EXPECT_STREQ(acName, c.pzcName);
    }
    // A name past 511 characters would be cut into another file's name.
    std::string sDeep(505, 'd');
    // 505 letters and the slash make 506 characters, and $OLEX_01234 adds 11, so 517 would not fit
    // into 512 bytes with the NUL; the function has to report -1.
    sDeep += "/";
    char acName[512];
    EXPECT_EQ(_msgsTraceFileName(acName, sizeof(acName), "$OLEX", 1234, sDeep.c_str()), -1);
}

// Sets TZ for a scope so that local time is known.
struct ScopedUtc
{
    std::string sOld;
    // Kept apart from the saved text because a TZ that was unset must be unset again, which an
    // empty string could not express.
    bool boHad;
    ScopedUtc() : boHad(std::getenv("TZ") != nullptr)
    {
        // Copied before setenv, since the storage getenv points to may be changed by it.
        if (boHad)
            sOld = std::getenv("TZ");
        setenv("TZ", "UTC", 1);
        // Makes the C library read TZ again; changing the environment alone need not affect later
        // local time conversions.
        tzset();
    }
    ~ScopedUtc()
    {
        if (boHad)
            setenv("TZ", sOld.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
};

TEST_F(OmsgsTrace, ServerWritesThePrefixedLineAndRawText)
{
    select("$OLEX ");
    std::string sWorkDir = sDir + "/";
    _msgsOpenTraces(gpstrdictTrace, 1234, sWorkDir.c_str());
    ScopedUtc utc;

    omsgsMessage msg;
    omsgsInitRecord(&msg, OMSGS_TYPE_TRACE);
    // Differs from the pid 1234 given when the files were opened: that one names the file, while
    // the sender's pid stands in the line prefix.
    msg.iPid = 4711;
    msg.ulThread = 2;
    std::strcpy(msg.acFile, "$OLEX");
    std::strcpy(msg.acText, "lexeme IDENT\n");
    int iCompteur = 42; // the run's 43rd prefixed line
    // 50639 seconds after the epoch, which is 14:03:59 in UTC and so the clock time expected in
    // the prefix.
    const time_t tAt = 14 * 3600 + 3 * 60 + 59;
    // The counter is printed before it is raised, hence 000042 in the line and 43 afterwards.
    EXPECT_EQ(_msgsWriteTrace(gpstrdictTrace, &msg, &iCompteur, tAt), 1);
    EXPECT_EQ(iCompteur, 43);

    msg.iType = OMSGS_TYPE_RAW;
    std::strcpy(msg.acText, "raw piece");
    // Raw text gets no prefix and no newline of its own, and it does not use up a counter value.
    // The return value 1 only says that the record was written.
    EXPECT_EQ(_msgsWriteTrace(gpstrdictTrace, &msg, &iCompteur, tAt), 1);
    EXPECT_EQ(iCompteur, 43);

    // Unselected words, and kinds other than trace and raw, are dropped.
    std::strcpy(msg.acFile, "$CTRL");
    EXPECT_EQ(_msgsWriteTrace(gpstrdictTrace, &msg, &iCompteur, tAt), 0);
    std::strcpy(msg.acFile, "$OLEX");
    msg.iType = OMSGS_TYPE_FLUSH;
    EXPECT_EQ(_msgsWriteTrace(gpstrdictTrace, &msg, &iCompteur, tAt), 0);

    _msgsCloseTraces(gpstrdictTrace);
    // The prefix consists of the pid in ten digits, the thread in five, the counter in six and the
    // time in brackets. The raw piece follows directly after the previous newline.
    EXPECT_EQ(readFile(sDir + "/$OLEX_01234"), "0000004711.00002.000042[14:03:59] lexeme IDENT\nraw piece");
}

TEST_F(OmsgsTrace, TraceFilesAreCreatedSafely)
{
    select("$OLEX $CTRL $EVAL ");
    std::string sWorkDir = sDir + "/";
    // A symbolic link planted at a trace file's name is not followed.
    std::string sVictim = path("victim");
    std::ofstream(sVictim) << "KEEP\n";
    ASSERT_EQ(symlink(sVictim.c_str(), path("$OLEX_00099").c_str()), 0);
    // An earlier run's file of this user is emptied.
    std::ofstream(path("$CTRL_00099")) << "OLD LINES\n";

    _msgsOpenTraces(gpstrdictTrace, 99, sWorkDir.c_str());
    // A word whose file was refused loads as 0 after opening, while the other words still get
    // their files. One bad name therefore does not stop the rest.
    EXPECT_EQ(ostrdictLoad(gpstrdictTrace, "$OLEX"), 0u);
    EXPECT_NE(ostrdictLoad(gpstrdictTrace, "$CTRL"), 0u);
    EXPECT_NE(ostrdictLoad(gpstrdictTrace, "$EVAL"), 0u);
    _msgsCloseTraces(gpstrdictTrace);

    EXPECT_EQ(readFile(sVictim), "KEEP\n");
    EXPECT_EQ(readFile(path("$CTRL_00099")), "");
    struct stat st;
    ASSERT_EQ(stat(path("$EVAL_00099").c_str(), &st), 0);
    // The mask strips the file type bits that st_mode also holds and leaves the permissions: read
    // and write for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Without a working directory the traces go to the directory every user
// shares: each under a name no one can foresee, created anew and private, so
// that a file or link planted at the word's and pid's name is never used.
TEST_F(OmsgsTrace, SharedDirectoryGetsNamesNoOneCanForesee)
{
    select("$OLEX ");
    // A seven-digit number needs no padding, so to_string yields the same digits as the trace file
    // name. The process's own pid is mixed in to keep the names of different runs apart.
    const int iPid = 4000000 + static_cast<int>(getpid() % 100000);
    const std::string sPlain = "/var/tmp/$OLEX_" + std::to_string(iPid);
    std::ofstream(sPlain) << "PLANTED\n";
    _msgsOpenTraces(gpstrdictTrace, iPid, nullptr);
    EXPECT_NE(ostrdictLoad(gpstrdictTrace, "$OLEX"), 0u);
    _msgsCloseTraces(gpstrdictTrace);
    EXPECT_EQ(readFile(sPlain), "PLANTED\n");
    std::remove(sPlain.c_str());
    std::vector<std::string> vecMade;
    for (const auto& entry : std::filesystem::directory_iterator("/var/tmp"))
        if (entry.path().filename().string().rfind("$OLEX_" + std::to_string(iPid) + ".", 0) == 0)
            vecMade.push_back(entry.path().string());
    ASSERT_EQ(vecMade.size(), 1u);
    // The extra seven characters are the dot and the six that replaced the X's.
    EXPECT_EQ(vecMade[0].size(), sPlain.size() + 7);
    struct stat st;
    // lstat looks at the entry itself; stat would follow a symbolic link and report its target as
    // a regular file.
    ASSERT_EQ(lstat(vecMade[0].c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::remove(vecMade[0].c_str());
}

TEST_F(OmsgsTrace, FilePlantedByAnotherUserIsNotEmptied)
{
    // Giving a file to another owner takes root rights, so the test is skipped for ordinary users.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs to give a file to another user";
    std::string sPlanted = path("$OLEX_00099");
    std::ofstream(sPlanted) << "NOT OURS\n";
    ASSERT_EQ(chown(sPlanted.c_str(), 65534, 65534), 0);
    std::string sLinked = path("$CTRL_00099");
    std::ofstream(path("ours")) << "OURS\n";
    // The linked file belongs to the current user, so a check of the owner alone would accept it.
    // It must be refused because emptying it would also empty the file known as "ours".
    ASSERT_EQ(link(path("ours").c_str(), sLinked.c_str()), 0);

    select("$OLEX $CTRL ");
    std::string sWorkDir = sDir + "/";
    _msgsOpenTraces(gpstrdictTrace, 99, sWorkDir.c_str());
    EXPECT_EQ(ostrdictLoad(gpstrdictTrace, "$OLEX"), 0u);
    EXPECT_EQ(ostrdictLoad(gpstrdictTrace, "$CTRL"), 0u);
    _msgsCloseTraces(gpstrdictTrace);
    EXPECT_EQ(readFile(sPlanted), "NOT OURS\n");
    EXPECT_EQ(readFile(path("ours")), "OURS\n");
}

// One module's words, as OMSGS_MODULE declares them.
struct Pair
{
    omsgsWord word;
    // Zero means undecided. The first call that finds a selection stores its result in the pair,
    // and later calls rely on that, so a test that needs a new decision needs a new Pair.
    omsgsState state{0};
    explicit Pair(const char* pzcWord) : word(pzcWord) {}
};

TEST_F(OmsgsTrace, LookUpIsLazyAndDecidedOnce)
{
    openQueue();
    omsgsMessage msg;
    Pair trace("$OLEX");
    Pair debug("$OLEXD");

    // Before the selection exists a trace writes nothing and decides nothing;
    // a debug line counts its word selected.
    omsgsTrace3(&trace.word, &trace.state, OMSGS_PREFIXED, "early\n");
    EXPECT_EQ(receive(&msg), -1);
    EXPECT_EQ(trace.state.load(), 0u);
    EXPECT_STREQ(trace.word.load(), "$OLEX");
    omsgsDebug3(&debug.word, &debug.state, "early debug\n");
    ASSERT_GT(receive(&msg), 0);
    EXPECT_STREQ(msg.acText, "early debug\n");
    EXPECT_EQ(debug.state.load(), OMSGS_SELECTED);

    // With a selection that lacks the word, the pointer becomes none.
    select("$CTRL ");
    // The same pair as before: since the early call decided nothing, the word is looked up only
    // now.
    omsgsTrace3(&trace.word, &trace.state, OMSGS_PREFIXED, "unselected\n");
    EXPECT_EQ(trace.word.load(), nullptr);
    EXPECT_EQ(receive(&msg), -1);

    Pair ctrl("$CTRL");
    omsgsTrace3(&ctrl.word, &ctrl.state, OMSGS_PREFIXED, "step %d\n", 3);
    EXPECT_EQ(ctrl.state.load(), OMSGS_SELECTED);
    // A record measures 25 bytes plus its text: "step 3" with its newline is 7 characters, so 32
    // bytes arrive. The flush test below receives 25 for an empty text.
    ASSERT_EQ(receive(&msg), static_cast<ssize_t>(25 + std::strlen("step 3\n")));
    EXPECT_EQ(msg.iType, OMSGS_TYPE_TRACE);
    EXPECT_EQ(msg.iPid, getpid());
    // This is the kernel's thread id, which in a process's main thread equals the pid.
    EXPECT_EQ(msg.ulThread, static_cast<uint32_t>(gettid()));
    // All 12 bytes are compared, so leftovers behind the word would be noticed as well.
    EXPECT_EQ(std::string(msg.acFile, sizeof(msg.acFile)), std::string("$CTRL\0\0\0\0\0\0\0", 12));
    EXPECT_STREQ(msg.acText, "step 3\n");

    // Without OMSGS_PREFIXED the same call sends its text as a raw record.
    omsgsTrace3(&ctrl.word, &ctrl.state, 0, "raw");
    ASSERT_GT(receive(&msg), 0);
    EXPECT_EQ(msg.iType, OMSGS_TYPE_RAW);
}

TEST_F(OmsgsTrace, NineCharacterWordTravelsUnderItsFirstEight)
{
    openQueue();
    std::string sWorkDir = sDir + "/";
    struct Case
    {
        const char* pzcSelection;
        bool boInConvertFile;
    };
    // The sender decides by the full nine characters, but the record carries only $CONVERT and the
    // server looks that up. If only $CONVERTD is selected, the record is posted and then dropped
    // at the writing end.
    const Case cases[] = {
        {"$CONVERT $CONVERTD ", true},
        {"$CONVERTD ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcSelection);
        select(c.pzcSelection);
        // Made anew for each selection, because a pair keeps its first decision.
        Pair debug("$CONVERTD");
        omsgsDebug3(&debug.word, &debug.state, "key 0x%x\n", 0x10A007);

        omsgsMessage msg;
        ASSERT_GT(receive(&msg), 0);
        // Nine bytes are compared so that the NUL after the eighth character is checked too.
        EXPECT_EQ(std::string(msg.acFile, 9), std::string("$CONVERT\0", 9));

        _msgsOpenTraces(gpstrdictTrace, 1234, sWorkDir.c_str());
        int iCompteur = 0;
        EXPECT_EQ(_msgsWriteTrace(gpstrdictTrace, &msg, &iCompteur, 0), c.boInConvertFile ? 1 : 0);
        _msgsCloseTraces(gpstrdictTrace);
        if (c.boInConvertFile) {
            // Searching from the closing bracket of the time leaves out the pid, thread and clock,
            // which vary between runs.
            EXPECT_NE(readFile(sDir + "/$CONVERT_01234").find("] key 0x10a007\n"), std::string::npos);
        }
    }
}

TEST_F(OmsgsTrace, TraceToWritesOnlyUnderASelectedWord)
{
    // Through the server: only the text of a selected word is posted, an
    // unselected one (the nine-character word keeps its first eight) stays here.
    openQueue();
    select("$TS $DATAMAP ");
    std::string sWorkDir = sDir + "/";
    _msgsOpenTraces(gpstrdictTrace, 1234, sWorkDir.c_str());
    omsgsTraceTo("$TS", "chain %d\n", 1);
    // $DAT is only the beginning of the selected $DATAMAP and must not match. $DATAMAPX on the
    // next line does match, because its first eight characters are exactly $DATAMAP.
    omsgsTraceTo("$DAT", "chain %d\n", 2);
    omsgsTraceTo("$DATAMAPX", "chain %d\n", 3);
    omsgsTraceTo(nullptr, "none\n");
    omsgsMessage msg;
    int iCompteur = 0;
    // Of the four calls two post a record, "chain 1" and "chain 3"; the null word is ignored like
    // an unselected one.
    for (int i = 0; i < 2; i++) {
        ASSERT_GT(receive(&msg), 0);
        EXPECT_EQ(_msgsWriteTrace(gpstrdictTrace, &msg, &iCompteur, 0), 1);
    }
    EXPECT_EQ(receive(&msg), -1) << "a line of an unselected word was posted";
    _msgsCloseTraces(gpstrdictTrace);
    // The line has no prefix, and "chain 3" is absent because it went to the file of $DATAMAP.
    EXPECT_EQ(readFile(sDir + "/$TS_01234"), "chain 1\n");

    // Without a server, this process decides by its own selection.
    gmsgid = -1;
    select("$TS ");
    std::string sPath = openPrintOutput();
    omsgsTraceTo("$TS", "in process\n");
    omsgsTraceTo("$DAT", "dropped\n");
    EXPECT_EQ(readFile(sPath), "in process\n");
}

TEST_F(OmsgsTrace, FlushRecordCarriesTheWordAndNoText)
{
    openQueue();
    select("$OLEX ");
    omsgsTraceFlushIntern("$OLEX");
    omsgsMessage msg;
    ASSERT_EQ(receive(&msg), 25);
    EXPECT_EQ(msg.iType, OMSGS_TYPE_FLUSH);
    EXPECT_STREQ(msg.acFile, "$OLEX");
    EXPECT_STREQ(msg.acText, "");
}

TEST_F(OmsgsTrace, CallTraceLinesUnderAriane)
{
    openQueue();
    select("$ARIANE ");
    ASSERT_EQ(gboArianeExist, 1);
    OMSGS_TRACE_IN("olexGet");
    OMSGS_TRACE_OUT("olexGet", 0x10A005);
    omsgsMessage msg;
    ASSERT_GT(receive(&msg), 0);
    EXPECT_STREQ(msg.acFile, "$ARIANE");
    EXPECT_EQ(msg.iType, OMSGS_TYPE_TRACE);
    // The seven letters of the name and 32 blanks put the arrow at column 40. The exit line has
    // the same layout, followed by the return code in lower-case hexadecimal.
    EXPECT_EQ(std::string(msg.acText), "olexGet" + std::string(32, ' ') + "--> \n");
    ASSERT_GT(receive(&msg), 0);
    EXPECT_EQ(std::string(msg.acText), "olexGet" + std::string(32, ' ') + "<-- 0x10a005 \n");

    // With the call trace off the hooks send nothing.
    select("$OLEX ");
    ASSERT_EQ(gboArianeExist, 0);
    OMSGS_TRACE_IN("olexGet");
    EXPECT_EQ(receive(&msg), -1);
}

TEST_F(OmsgsTrace, ShortenKeepsFromTheLastBackslashOnlyWithCallTrace)
{
    select("$ARIANE ");
    // The kept part begins with the backslash itself. A path with forward slashes has nothing to
    // cut and comes back unchanged.
    EXPECT_STREQ(omsgsShorten("src\\base\\omsgs.cpp"), "\\omsgs.cpp");
    EXPECT_STREQ(omsgsShorten("base/omsgs.cpp"), "base/omsgs.cpp");
    select("");
    EXPECT_STREQ(omsgsShorten("src\\base\\omsgs.cpp"), "src\\base\\omsgs.cpp");
}

TEST_F(OmsgsTrace, ConcurrentThreadsNeverInterleaveLines)
{
    openQueue();
    select("$EVAL ");
    // One pair is shared by all writers, so the first lookup is itself contended by several
    // threads.
    Pair trace("$EVAL");
    constexpr int THREADS = 4;
    constexpr int LINES = 200;
    // The queue holds only a few kilobytes: the server's end drains it meanwhile.
    std::map<std::string, int> counts;
    std::thread reader([&] {
        omsgsMessage msg;
        // Each of the 4 writers posts 200 traces and 200 messages, so exactly 1600 records are
        // awaited. msgrcv blocks here, and one lost record would leave the reader waiting.
        for (int i = 0; i < 2 * THREADS * LINES; i++) {
            ASSERT_GT(msgrcv(iQueue, &msg, OMSGS_RECEIVE_SIZE, 1, 0), 0);
            counts[std::string(msg.acFile) + "|" + msg.acText]++;
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < THREADS; t++)
        writers.emplace_back([&, t] {
            std::string sPiece(100, static_cast<char>('a' + t));
            for (int i = 0; i < LINES; i++) {
                omsgsTrace3(&trace.word, &trace.state, OMSGS_PREFIXED, "%s\n", sPiece.c_str());
                // These records have an empty file word, so their keys in the map begin with the
                // bar.
                omsgsFMTEDO(vrk0000i, sPiece.c_str());
            }
        });
    for (std::thread& writer : writers)
        writer.join();
    reader.join();
    // Four writers with two kinds of line give 8 distinct keys; a mixed or torn line would add
    // another. The size has to be checked before the lookups below, since operator[] inserts
    // missing keys.
    ASSERT_EQ(counts.size(), 2u * THREADS);
    for (int t = 0; t < THREADS; t++) {
        std::string sPiece(100, static_cast<char>('a' + t));
        EXPECT_EQ(counts["$EVAL|" + sPiece + "\n"], LINES);
        EXPECT_EQ(counts["|VRK0000I : " + sPiece + "\n"], LINES);
    }
}

// The idiom of a module, as other modules write it.
OMSGS_MODULE("$STREAM", "$STREAMD");

// Counts how often a trace argument was really evaluated; only the test below uses it.
int evaluations = 0;
int counted()
{
    return ++evaluations;
}

TEST_F(OmsgsTrace, ModuleIdiomSkipsUnselectedWordsWithoutEvaluatingArguments)
{
    openQueue();
    select("$STREAM ");
    OMSGS_TRACE("line %d\n", counted());
    omsgsMessage msg;
    ASSERT_GT(receive(&msg), 0);
    EXPECT_STREQ(msg.acFile, "$STREAM");
    EXPECT_STREQ(msg.acText, "line 1\n");

    omsgsDebug("debug %d\n", counted()); // looked up once, found unselected
    EXPECT_EQ(gpzcFileDebug.load(), nullptr);
    omsgsDebug("debug %d\n", counted()); // now only the pointer test
    // One evaluation came from the trace and one from the first debug call. The second debug call
    // saw the null pointer and skipped its arguments.
    EXPECT_EQ(evaluations, 2);
    EXPECT_EQ(receive(&msg), -1);

    // With the queue open the piece is posted as a raw record even though a stream is passed.
    omsgsTrace2(stdout, "%s", "parser piece");
    ASSERT_GT(receive(&msg), 0);
    EXPECT_EQ(msg.iType, OMSGS_TYPE_RAW);
    EXPECT_STREQ(msg.acText, "parser piece");
}

} // namespace
