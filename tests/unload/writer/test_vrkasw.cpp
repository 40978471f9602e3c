// The output writer: records through gates from threads and forked processes
// into files with exact contents, file and LOB-file names, file splitting,
// row and byte caps, LOB locations, failed files and writes, and the System V
// objects of shared writers. Every test body runs under a time bound: a
// writer that hangs ends the test program instead of the run.
#include "msgs_capture.h"
#include "files.h"
#include "ochar.h"
#include "odict.h"
#include "orc.h"
#include "olist.h"
#include "othread.h"
#include "otools.h"
#include "process_run.h"
#include "sysv_track.h"
#include "vrk3tools.h"
#include "vrkasw_int.h"

#include "failalloc.h"
#include "failio.h"
#include "print_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Default bound of one test body. Two tests wait for their child processes with half of it, 30000
// ms, inside a bounded body, so that one stuck child fails the assertion about it before the outer
// bound ends the whole program.
constexpr int kTimeoutMs = 60000;

// Runs the body in a thread; a body that does not end in time ends the program.
void bounded(const std::function<void()>& body, int iTimeoutMs = kTimeoutMs)
{
    // The packaged task carries an exception thrown by the body over to the future; thrown in a
    // plain thread it would end the program through std::terminate. A failed ASSERT in the body is
    // no exception: it returns from the body's lambda only, and statements after the call to
    // bounded still run.
    std::packaged_task<void()> task(body);
    std::future<void> future = task.get_future();
    std::thread thread(std::move(task));
    if (future.wait_for(std::chrono::milliseconds(iTimeoutMs)) != std::future_status::ready) {
        fprintf(stderr, "writer test did not end within %d ms\n", iTimeoutMs);
        // _exit leaves at once, without destructors or exit handlers. The body still running holds
        // references to locals of the test, so returning would pull them away from under it, and
        // the destructor of a thread that was not joined would call std::terminate.
        _exit(3);
    }
    thread.join();
    // Rethrows on the test's own thread what the body threw, so that the framework reports it
    // against the right test. The join comes first: by then the body has let go of everything it
    // captured.
    future.get();
}

// A reference list of strings that the list does not own.
struct Names
{
    // The list holds pointers to strings that this object owns. It must outlive every use of
    // plist, and it must not be copied, since both copies would destroy the same list and strings
    // at their end.
    olist* plist = olistCreateRef(nullptr, nullptr);
    std::vector<ochar*> strings;
    Names(std::initializer_list<std::string> texts)
    {
        for (const std::string& s : texts)
            add(s);
    }
    void add(const std::string& s)
    {
        ochar* p = ocharCreateFromFixed(s.data(), static_cast<int>(s.size()), 850);
        // The same pointer goes into the vector, which later frees the string, and into the list,
        // which only refers to it. A string that was added to the list alone would never be
        // released.
        strings.push_back(p);
        olistAppend(plist, olistCreateRefItem(plist, 0, p));
    }
    ~Names()
    {
        // The list goes first, while the strings that its items refer to are still there; the
        // strings are then destroyed one by one.
        olistDestroy(plist);
        for (ochar* p : strings)
            ocharDestroy(p);
    }
};

// One call of the writer's ending callback: the name of a finished file, the rows counted for it,
// and whether a task pointer came with the call. Files written for their data arrive with the
// task, an external header file arrives without one and with 0 rows.
struct Report
{
    std::string strName;
    int64_t llRows;
    bool boTask;
    // Member-wise equality lets a test compare a whole vector of reports with the expected one in
    // a single check, so that an extra, a missing and a wrong report all fail it.
    bool operator==(const Report&) const = default;
};

// Collects the callback's calls. Writer threads end at their own pace, so the mutex guards each
// append and the order of arrival means nothing; tests compare the copy that sorted() returns. The
// object must live until vrkaswDestroy has returned, since files may be reported as late as that.
struct Reports
{
    std::mutex mutex;
    std::vector<Report> list;
    std::vector<Report> sorted()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<Report> v = list;
        // Sorted by name only, and std::sort keeps no order among equal names. That is enough
        // where a name comes twice with equal contents, as the external header does, since
        // swapping two equal reports changes nothing.
        std::sort(v.begin(), v.end(), [](const Report& a, const Report& b) { return a.strName < b.strName; });
        return v;
    }
};

// The callback given to vrkaswCreate. pParm is the Reports object handed over at creation, and the
// lock is needed because two writer threads can end their files at the same moment. The name is
// copied into a std::string, so the report does not depend on pzcFile after the call.
void endingProc(const char* pzcFile, int64_t llRows, void* pParm, vrktask* ptask)
{
    auto* preports = static_cast<Reports*>(pParm);
    std::lock_guard<std::mutex> lock(preports->mutex);
    preports->list.push_back({pzcFile, llRows, ptask != nullptr});
}

int giTask = 0;
// A task pointer that is only an address: no vrktask exists behind it. The callback here compares
// it with null and nothing more, so the code of these tests never reads through it.
vrktask* const kTask = reinterpret_cast<vrktask*>(&giTask);

// The arguments of vrkaswCreate with the values a plain writer needs, so that a test sets only
// what it is about. In the defaults 0 stands for no split size and no cap, and a buffer size of 0
// gives the smallest buffers, 262144 bytes.
struct Options
{
    int32_t iType = VRKASW_T_ASYNC_WRITE;
    int32_t iNbGate = 1;
    int32_t iBufferSize = 0;
    int64_t llFileMaxSize = 0;
    int64_t llSizeLimit = 0;
    int64_t llMaxRows = 0;
    uint32_t ulFlags = VRKASW_F_CREATE;
    // -1 means no partition: names carry no partition suffix. A value such as 7 adds ".007" to the
    // data file names.
    int32_t iPartition = -1;
    int64_t llShmMaxSize = 0;
    ochar* pcharHeader = nullptr;
    ochar* pcharHeaderName = nullptr;
};

// A record of exactly iLen bytes naming its producer and sequence number.
std::string record(int iProducer, int iSeq, size_t ulLen = 100)
{
    // The head "p00 s00000000 " takes 14 characters for producers up to 99 and sequence numbers of
    // up to eight digits, so the shortest length that keeps it whole with its newline is 15.
    char ac[32];
    snprintf(ac, sizeof(ac), "p%02d s%08d ", iProducer, iSeq);
    std::string s(ac);
    // Padding or cutting to one byte less than asked leaves room for the newline. With ulLen 20
    // this gives 14 bytes of head, 5 dots and the newline.
    s.resize(ulLen - 1, '.');
    s += '\n';
    return s;
}

// Sequence numbers per producer in file order.
std::map<int, std::vector<int>> parseRecords(const std::string& strData)
{
    std::map<int, std::vector<int>> seqs;
    std::istringstream in(strData);
    std::string line;
    while (std::getline(in, line)) {
        int iProducer = -1, iSeq = -1;
        // Lines that do not start like a record are skipped, which lets a file also hold headers
        // or old content. %d reads decimal whatever the leading zeros, so "s00000012" gives 12. A
        // lost or repeated record shows as a gap or a repeat in its producer's vector, since
        // nothing is sorted here.
        if (sscanf(line.c_str(), "p%d s%d", &iProducer, &iSeq) == 2)
            seqs[iProducer].push_back(iSeq);
    }
    return seqs;
}

// The sequence a producer must leave in a file: 0 to n - 1, each once and in order. Equality with
// a parsed vector therefore rules out loss, duplication and reordering in one check.
std::vector<int> range(int n)
{
    std::vector<int> v(static_cast<size_t>(n));
    for (int i = 0; i < n; i++)
        v[static_cast<size_t>(i)] = i;
    return v;
}

// Fixture of the writer tests. Each test gets a fresh directory, its own list of reports and a
// mark in the tracking of System V objects; the end of the test removes the directory and demands
// that no object made since the mark is left. A test must therefore destroy every writer it makes,
// also the ones it makes fail.
class Vrkasw : public testing::Test
{
protected:
    void SetUp() override
    {
        EXPECT_EQ(othreadInitPermissions(), 0);
        strDir = makeTempDir("/tmp/zalwriter.");
        ASSERT_FALSE(strDir.empty());
        // The writer puts path and base name together as they are, so every path given to it must
        // end in a slash; dir() keeps the same rule for subdirectories.
        strDir += "/";
        // Taken last in the set-up, so that only objects made by the test's own body count as left
        // behind.
        ulSysvMark = sysvTrackMark();
    }
    // The directory goes whatever the outcome. The check on System V objects runs for every test,
    // also those whose writer is not shared, and compares with an empty list, so that a failure
    // prints which objects remain.
    void TearDown() override
    {
        fs::remove_all(strDir);
        // What ipcs would show of the test's writers: nothing.
        EXPECT_EQ(sysvTrackLeft(ulSysvMark), std::vector<SysvObject>{});
    }

    // Creates a writer from the options, with the fixture's reports as the callback's parameter.
    // plistPath may be null for a writer without paths. The result may be null, and then *pulRc
    // says why; a test that needs reports of its own calls vrkaswCreate directly.
    vrkasw* make(const Options& o, Names& files, olist* plistPath, uint32_t* pulRc)
    {
        return vrkaswCreate(o.iType, o.iNbGate, o.iBufferSize, o.llFileMaxSize, o.llSizeLimit, o.llMaxRows, o.ulFlags,
                            files.plist, plistPath, o.iPartition, endingProc, o.llShmMaxSize, &reports, kTask,
                            o.pcharHeader, o.pcharHeaderName, pulRc);
    }
    // Makes a subdirectory, with its parents where strSub has several levels, and returns it with
    // the closing slash that the writer needs. Calling it again for a directory that exists is no
    // error.
    std::string dir(const std::string& strSub)
    {
        fs::create_directories(strDir + strSub);
        return strDir + strSub + "/";
    }

    std::string strDir;
    Reports reports;
    size_t ulSysvMark = 0;
};

// ---------------------------------------------------------------------------
// Creation, memory and gates.

TEST_F(Vrkasw, BufferSizesAreClampedAndRoundedToPages)
{
    struct Case
    {
        int32_t iRequested;
        uint32_t ulSize;
    };
    // The size asked is raised to at least 262144 bytes, cut to at most 2097152, and between the
    // two rounded up to whole pages of 4096: 300000 needs 74 pages, which is 303104, and 1000000
    // needs 245, which is 1003520.
    const Case cases[] = {{0, 262144}, {100, 262144}, {300000, 303104}, {1000000, 1003520}, {3000000, 2097152}};
    bounded([&] {
        for (const Case& c : cases) {
            Names files{"tab.del"}, paths{strDir};
            uint32_t ulRc = ~0u;
            Options o;
            o.iBufferSize = c.iRequested;
            vrkasw* pasw = make(o, files, paths.plist, &ulRc);
            ASSERT_NE(pasw, nullptr);
            EXPECT_EQ(ulRc, 0u);
            EXPECT_EQ(pasw->ulBufferSize, c.ulSize) << c.iRequested;
            // The head of the free list stands for the pool: the size is checked in the buffer's
            // own record too, since the writer and its buffers each keep one.
            auto* pbuf = static_cast<vrkaswBuffer*>(pasw->chaineFreeBuffer.pitemTop);
            EXPECT_EQ(pbuf->ulSize, c.ulSize);
            // A repeated start must be harmless and return 0. A second set of threads on the same
            // writer would show here or in the destruction that follows.
            EXPECT_EQ(vrkaswInit(pasw), 0u); // started by Create already
            EXPECT_EQ(vrkaswDestroy(pasw), 0u);
        }
    });
}

TEST_F(Vrkasw, PoolHasTwoBuffersPerGateOrThreadSpreadRoundRobin)
{
    bounded([&] {
        Names files{"tab.del"}, paths{strDir};
        uint32_t ulRc = ~0u;
        Options o;
        o.iNbGate = 3;
        vrkasw* pasw = make(o, files, paths.plist, &ulRc);
        ASSERT_NE(pasw, nullptr);
        // Two buffers for each of the three gates, all on the writer's common free list, so that a
        // gate can fill one while another is being written.
        EXPECT_EQ(pasw->chaineFreeBuffer.iItemCount, 6);
        // With a single path there is a single writer thread, so the round over the threads gives
        // every buffer to the first one.
        for (auto* p = static_cast<vrkaswBuffer*>(pasw->chaineFreeBuffer.pitemTop); p != nullptr;
             p = static_cast<vrkaswBuffer*>(p->next))
            EXPECT_EQ(p->pwriter, pasw->apWriter[0]);
        EXPECT_EQ(vrkaswDestroy(pasw), 0u);

        Names lobs{"lob"};
        o.iType = VRKASW_T_DECLARED_WRITE;
        o.iNbGate = 4;
        pasw = make(o, lobs, paths.plist, &ulRc);
        ASSERT_NE(pasw, nullptr);
        // A declared writer keeps no common pool: its buffers hang on the gates, two on each, and
        // stay with them. The bytes of one LOB value must go to one file in order, so each buffer
        // also names its gate.
        EXPECT_EQ(pasw->chaineFreeBuffer.iItemCount, 0);
        for (int g = 0; g < 4; g++) {
            vrkaswGate* pgate = pasw->stackFreeGate.apGate[g];
            EXPECT_EQ(pgate->chaineBuffer.iItemCount, 2);
            for (auto* p = static_cast<vrkaswBuffer*>(pgate->chaineBuffer.pitemTop); p != nullptr;
                 p = static_cast<vrkaswBuffer*>(p->next))
                EXPECT_EQ(p->pgate, pgate);
        }
        EXPECT_EQ(vrkaswDestroy(pasw), 0u);
    });
}

TEST_F(Vrkasw, GatesOpenUpToTheirCountAndCloseOnce)
{
    bounded([&] {
        Names files{"tab.del"}, paths{strDir};
        uint32_t ulRc = ~0u;
        Options o;
        o.iNbGate = 2;
        vrkasw* pasw = make(o, files, paths.plist, &ulRc);
        ASSERT_NE(pasw, nullptr);
        vrkaswGate* pgateA = vrkaswOpen(pasw, &ulRc);
        vrkaswGate* pgateB = vrkaswOpen(pasw, &ulRc);
        ASSERT_NE(pgateA, nullptr);
        ASSERT_NE(pgateB, nullptr);
        // Both gates are taken, so a third open must come back with null and a code instead of
        // waiting for a gate to close.
        EXPECT_EQ(vrkaswOpen(pasw, &ulRc), nullptr);
        EXPECT_EQ(ulRc, VRKASW_RC_NO_GATE);
        EXPECT_EQ(vrkaswGateClose(pgateA), 0u);
        // A second close is refused and must not count: the number of open gates drops from 2 to 1
        // once, not twice, which the next line checks.
        EXPECT_EQ(vrkaswGateClose(pgateA), VRKASW_RC_NOT_OPEN);
        EXPECT_EQ(pasw->iOpenedGate, 1);
        // Free gates form a stack, so the gate that was closed last is handed out first. The test
        // leaves both gates open afterwards; the destruction closes them and still returns 0.
        EXPECT_EQ(vrkaswOpen(pasw, &ulRc), pgateA); // the gate closed last comes first
        EXPECT_EQ(ulRc, 0u);
        EXPECT_EQ(vrkaswDestroy(pasw), 0u);
    });
}

TEST_F(Vrkasw, LobFilesCannotGoToStandardOutput)
{
    Names files{"lob"};
    uint32_t ulRc = 0;
    Options o;
    o.iType = VRKASW_T_DECLARED_WRITE;
    // Standard output is one stream, while LOB values need files with names of their own, so the
    // combination is refused at creation: null and VRKASW_RC_NO_STDOUT.
    o.ulFlags |= VRKASW_F_STDOUT;
    EXPECT_EQ(make(o, files, nullptr, &ulRc), nullptr);
    EXPECT_EQ(ulRc, VRKASW_RC_NO_STDOUT);
}

// Without a base name no output file can be named. The creation reports this by its code only; the
// capture proves that nothing is printed, so a caller that wants a message must give its own.
TEST_F(Vrkasw, EmptyBaseFileListMakesNoWriterAndNoMessage)
{
    MsgsCapture capture;
    Names files{};
    uint32_t ulRc = 0;
    EXPECT_EQ(make(Options{}, files, nullptr, &ulRc), nullptr);
    EXPECT_EQ(ulRc, VRKASW_RC_NO_BASEFILE);
    EXPECT_EQ(capture.text(), "");
}

// ---------------------------------------------------------------------------
// Records into files.

TEST_F(Vrkasw, ThreadProducersKeepTheirOrderAndLoseNothing)
{
    // 80000 records in all, some 3.4 MB, pass through a pool of eight buffers of 262144 bytes. The
    // buffers must be reused, so gates do wait for writer threads and a lost or doubled hand-over
    // becomes visible.
    constexpr int kProducers = 4, kRecords = 20000;
    bounded([&] {
        Names files{"tab.del"}, paths{strDir};
        uint32_t ulRc = ~0u;
        Options o;
        o.iNbGate = kProducers;
        vrkasw* pasw = make(o, files, paths.plist, &ulRc);
        ASSERT_NE(pasw, nullptr);
        std::vector<std::thread> producers;
        std::atomic<int> iFailures{0};
        for (int p = 0; p < kProducers; p++)
            producers.emplace_back([&, p] {
                // Each thread opens a gate of its own; order is promised within one gate only.
                // Failures are counted in an atomic and checked after the join, because a failed
                // ASSERT in a thread would end just that thread's lambda.
                uint32_t ulOpenRc = 0;
                vrkaswGate* pgate = vrkaswOpen(pasw, &ulOpenRc);
                if (pgate == nullptr) {
                    iFailures++;
                    return;
                }
                for (int i = 0; i < kRecords; i++) {
                    // Lengths run from 40 to 46 bytes, so records do not divide a buffer evenly
                    // and its end falls at changing places. A record cut in two at a buffer's end
                    // would break the parsing of the file.
                    std::string s = record(p, i, 40 + (i % 7));
                    if (vrkaswGateWrite(pgate, s.data(), static_cast<uint32_t>(s.size())) != 0)
                        iFailures++;
                }
                if (vrkaswGateClose(pgate) != 0)
                    iFailures++;
            });
        for (std::thread& t : producers)
            t.join();
        EXPECT_EQ(iFailures.load(), 0);
        EXPECT_EQ(vrkaswDestroy(pasw), 0u);
        // The file is read only after the destruction, which returns when the writer threads have
        // put out every buffer. Before that the last buffers may still be in memory.
        auto seqs = parseRecords(readFile(strDir + "tab.del"));
        ASSERT_EQ(seqs.size(), static_cast<size_t>(kProducers));
        for (auto& [p, v] : seqs)
            EXPECT_EQ(v, range(kRecords)) << "producer " << p;
        // Four producers, one path and no split size give one file, reported once with the rows of
        // all gates together: 4 * 20000 = 80000.
        EXPECT_EQ(reports.sorted(), (std::vector<Report>{{strDir + "tab.del", kProducers * kRecords, true}}));
    });
}

// Records built in the gate's buffer and records copied there mix in one
// order, across buffers handed on early for the room asked.
TEST_F(Vrkasw, RecordsBuiltInPlaceKeepTheirOrderBesideCopiedOnes)
{
    constexpr int kProducers = 2, kRecords = 20000;
    bounded([&] {
        Names files{"tab.del"}, paths{strDir};
        uint32_t ulRc = ~0u;
        Options o;
        o.iType = VRKASW_T_ASYNC_LIMITED_WRITE;
        o.iNbGate = kProducers;
        vrkasw* pasw = make(o, files, paths.plist, &ulRc);
        ASSERT_NE(pasw, nullptr);
        std::vector<std::thread> producers;
        std::atomic<int> iFailures{0};
        for (int p = 0; p < kProducers; p++)
            producers.emplace_back([&, p] {
                uint32_t ulOpenRc = 0;
                vrkaswGate* pgate = vrkaswOpen(pasw, &ulOpenRc);
                if (pgate == nullptr) {
                    iFailures++;
                    return;
                }
                for (int i = 0; i < kRecords; i++) {
                    std::string s = record(p, i, 40 + (i % 7));
                    unsigned char* pcRoom = nullptr;
                    // Two records in three ask for 5000 bytes of room although they need at most
                    // 46. Near the end of a buffer with less than that left, the gate must hand it
                    // on early and give room in the next one. Without room the record takes the
                    // copying path, so the loop never drops one.
                    if (i % 3 != 0 && vrkaswGateRoom(pgate, 5000, &pcRoom) == 0 && pcRoom != nullptr) {
                        std::memcpy(pcRoom, s.data(), s.size());
                        // Only the bytes really built are committed, not the 5000 asked for. The
                        // next record, built or copied, must follow straight after them.
                        vrkaswGateCommit(pgate, static_cast<uint32_t>(s.size()));
                    } else if (vrkaswGateWrite(pgate, s.data(), static_cast<uint32_t>(s.size())) != 0)
                        iFailures++;
                }
                if (vrkaswGateClose(pgate) != 0)
                    iFailures++;
            });
        for (std::thread& t : producers)
            t.join();
        EXPECT_EQ(iFailures.load(), 0);
        EXPECT_EQ(vrkaswDestroy(pasw), 0u);
        auto seqs = parseRecords(readFile(strDir + "tab.del"));
        ASSERT_EQ(seqs.size(), static_cast<size_t>(kProducers));
        for (auto& [p, v] : seqs)
            EXPECT_EQ(v, range(kRecords)) << "producer " << p;
        EXPECT_EQ(reports.sorted(), (std::vector<Report>{{strDir + "tab.del", kProducers * kRecords, true}}));
    });
}

// Where every record must be counted or refused by its length, no room is
// given and the record goes through the write.
TEST_F(Vrkasw, NoRoomInPlaceWhereCapsOrLengthsDecide)
{
    struct Case
    {
        const char* pzcWhat;
        int64_t llMaxRows;
        int64_t llSizeLimit;
        uint32_t ulMax;
        bool boRoom;
        bool boEver; // the writer gives room to some record
    };
    // Room in place means that the writer does not know the length or the count of a record before
    // it is built, so a row cap or a size cap rules it out for the whole writer. A maximum of
    // 262145 is refused for its own length only: one byte more than a buffer, while
    // vrkaswGivesRoom still says yes.
    const Case cases[] = {
        {"no cap", 0, 0, 1000, true, true},
        {"a whole buffer", 0, 0, 262144, true, true},
        {"row cap", 10, 0, 1000, false, false},
        {"size cap", 0, 100000, 1000, false, false},
        {"longer than a buffer", 0, 0, 262145, false, true},
    };
    bounded([&] {
        int iCase = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.pzcWhat);
            std::string strOut = dir("c" + std::to_string(iCase++));
            Names files{"t.del"}, paths{strOut};
            uint32_t ulRc = ~0u;
            Options o;
            o.iType = VRKASW_T_ASYNC_LIMITED_WRITE;
            o.llMaxRows = c.llMaxRows;
            o.llSizeLimit = c.llSizeLimit;
            vrkasw* pasw = make(o, files, paths.plist, &ulRc);
            ASSERT_NE(pasw, nullptr);
            vrkaswGate* pgate = vrkaswOpen(pasw, &ulRc);
            ASSERT_NE(pgate, nullptr);
            EXPECT_EQ(vrkaswGivesRoom(pasw), c.boEver);
            for (int i = 0; i < 2; i++) {
                // The pointer starts as some address that is not null, so a call that leaves it
                // untouched cannot pass for one that refuses room by setting null. Refusing is no
                // error: the code is 0 either way.
                unsigned char* pcRoom = reinterpret_cast<unsigned char*>(&ulRc);
                EXPECT_EQ(vrkaswGateRoom(pgate, c.ulMax, &pcRoom), 0u);
                EXPECT_EQ(pcRoom != nullptr, c.boRoom);
                if (pcRoom != nullptr) {
                    // Nine bytes each time. In the case that asks for a whole buffer the second
                    // round finds only 262144 - 9 bytes left, so it must move to an empty buffer,
                    // and both records still end up in the file.
                    std::memcpy(pcRoom, "in place\n", 9);
                    vrkaswGateCommit(pgate, 9);
                }
            }
            EXPECT_EQ(vrkaswDestroy(pasw), 0u);
            EXPECT_EQ(readFile(strOut + "t.del"), c.boRoom ? "in place\nin place\n" : "");
        }
    });
}

// Records built one after another in the room left in the current buffer
// are taken together and count one by one; the room left is the current
// buffer's only, none before its first buffer or under a row cap.
TEST_F(Vrkasw, RecordsBuiltTogetherInTheRoomLeftCountOneByOne)
{
    struct Case
    {
        const char* pzcWhat;
        int64_t llMaxRows;
        bool boRoom;
    };
    const Case cases[] = {{"no cap", 0, true}, {"row cap", 10, false}};
    bounded([&] {
        int iCase = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.pzcWhat);
            std::string strOut = dir("r" + std::to_string(iCase++));
            Names files{"t.del"}, paths{strOut};
            uint32_t ulRc = ~0u;
            Options o;
            o.iType = VRKASW_T_ASYNC_LIMITED_WRITE;
            o.llMaxRows = c.llMaxRows;
            vrkasw* pasw = make(o, files, paths.plist, &ulRc);
            ASSERT_NE(pasw, nullptr);
            vrkaswGate* pgate = vrkaswOpen(pasw, &ulRc);
            ASSERT_NE(pgate, nullptr);
            // Preset to an address other than null, so that the null expected below must come from
            // the call. A fresh gate holds no buffer yet, hence no room, and asking must not take
            // one.
            unsigned char* pcRoom = reinterpret_cast<unsigned char*>(&ulRc);
            EXPECT_EQ(vrkaswGateRoomLeft(pgate, &pcRoom), 0u);
            EXPECT_EQ(pcRoom, nullptr);
            ASSERT_EQ(vrkaswGateWrite(pgate, "first\n", 6), 0u);
            uint32_t ulLeft = vrkaswGateRoomLeft(pgate, &pcRoom);
            EXPECT_EQ(pcRoom != nullptr, c.boRoom);
            // "first\n" takes 6 bytes, so a writer without caps offers 262144 - 6 = 262138. Under
            // a row cap the answer is 0 with a null pointer, and each record has to go through the
            // write that counts it.
            EXPECT_EQ(ulLeft, c.boRoom ? pasw->ulBufferSize - 6 : 0u);
            if (pcRoom != nullptr) {
                std::memcpy(pcRoom, "a\nbb\nccc\n", 9);
                // One commit for three records of 2, 3 and 4 bytes: the writer does not look for
                // newlines, so the number of records has to come with the bytes. The report below
                // then counts 1 + 3 = 4 rows.
                vrkaswGateCommitRecords(pgate, 9, 3);
                unsigned char* pcNext = nullptr;
                EXPECT_EQ(vrkaswGateRoomLeft(pgate, &pcNext), ulLeft - 9);
                EXPECT_EQ(pcNext, pcRoom + 9);
            }
            EXPECT_EQ(vrkaswDestroy(pasw), 0u);
            EXPECT_EQ(readFile(strOut + "t.del"), c.boRoom ? "first\na\nbb\nccc\n" : "first\n");
            EXPECT_EQ(reports.sorted(), (std::vector<Report>{{strOut + "t.del", c.boRoom ? 4 : 1, true}}));
            // The fixture's reports serve all cases of a test, so they are emptied before the next
            // one; otherwise its comparison would also see this case's file.
            reports.list.clear();
        }
    });
}

// A gate's first buffers are handed on at 256 KiB, 512 KiB, 1 MiB, then
// full, so that the file is written from the start of the run, unless files
// are split at a maximum size, which keep whole buffers; a record past an
// early fill still goes whole into an empty buffer, and nothing is lost or
// reordered on the way.
TEST_F(Vrkasw, FirstBuffersOfAGateAreHandedOnSooner)
{
    // A writer of 2 MiB buffers into path and its one gate.
    auto open = [&](const std::string& strPath, vrkasw** ppasw, int64_t llFileMaxSize = 0) {
        Names files{"t.del"}, paths{strPath};
        uint32_t ulRc = ~0u;
        Options o;
        // The largest size a writer takes, 2 MiB. Smaller buffers would hide the steps: a buffer
        // of 256 KiB is already full at the first one.
        o.iBufferSize = 0x200000;
        o.llFileMaxSize = llFileMaxSize;
        *ppasw = make(o, files, paths.plist, &ulRc);
        return *ppasw != nullptr ? vrkaswOpen(*ppasw, &ulRc) : nullptr;
    };
    struct Case
    {
        const char* pzcWhat;
        int64_t llFileMaxSize;
        std::vector<uint32_t> aulRoom;
        std::vector<size_t> aulFiles;
    };
    // The room lists what each of five buffers holds when it is handed on. For one file the sum is
    // 0x40000 + 0x80000 + 0x100000 + 2 * 0x200000 = 0x5C0000. With a maximum of 4 MiB the five
    // buffers are whole, and two fill a file: 4, 4 and 2 MiB.
    const Case cases[] = {
        {"one file", 0, {0x40000, 0x80000, 0x100000, 0x200000, 0x200000}, {0x5C0000}},
        {"files of 4 MiB",
         0x400000,
         {0x200000, 0x200000, 0x200000, 0x200000, 0x200000},
         {0x400000, 0x400000, 0x200000}},
    };
    int iCase = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        bounded([&] {
            std::string strOut = dir("c" + std::to_string(iCase++));
            vrkasw* pasw = nullptr;
            vrkaswGate* pgate = open(strOut, &pasw, c.llFileMaxSize);
            ASSERT_NE(pgate, nullptr);
            std::string strAll;
            std::vector<uint32_t> aulRoom;
            // Filled in place up to the room left, buffer after buffer.
            for (int iBuffer = 0; iBuffer < 5; iBuffer++) {
                // A first copied record makes the gate take a buffer, since the room left is only
                // told for a current one. Its 100 bytes are added back to get the usable size of
                // the buffer.
                std::string s = record(0, iBuffer);
                ASSERT_EQ(vrkaswGateWrite(pgate, s.data(), 100), 0u);
                strAll += s;
                unsigned char* pcRoom = nullptr;
                uint32_t ulLeft = vrkaswGateRoomLeft(pgate, &pcRoom);
                ASSERT_NE(pcRoom, nullptr);
                aulRoom.push_back(ulLeft + 100);
                // Fills the buffer to its last usable byte, so that the next record must start a
                // new one and the loop sees five different buffers.
                std::string strFill(ulLeft, 'x');
                std::memcpy(pcRoom, strFill.data(), ulLeft);
                vrkaswGateCommit(pgate, ulLeft);
                strAll += strFill;
            }
            EXPECT_EQ(aulRoom, c.aulRoom);
            EXPECT_EQ(vrkaswDestroy(pasw), 0u);
            std::string strFiles;
            std::vector<size_t> aulFiles;
            // The pieces in the order they were written. A name that does not exist is skipped,
            // and the comparison of the sizes then shows a piece too few or too many.
            for (const char* pzc : {"t.del", "t.e001", "t.e002", "t.e003"})
                if (fs::exists(strOut + pzc)) {
                    strFiles += readFile(strOut + pzc);
                    aulFiles.push_back(fs::file_size(strOut + pzc));
                }
            EXPECT_EQ(aulFiles, c.aulFiles);
            EXPECT_EQ(strFiles, strAll);
            reports.list.clear();
        });
    }
    bounded([&] {
        std::string strOut = dir("long");
        vrkasw* pasw = nullptr;
        vrkaswGate* pgate = open(strOut, &pasw);
        ASSERT_NE(pgate, nullptr);
        // The long record, 0x50000 bytes, passes the first early fill of 0x40000, and the big one,
        // 0x180000, passes the third of 0x100000. An early fill is a point to hand on, not a limit
        // on the length of a record.
        std::string strLong = record(0, 1, 0x50000), strShort = record(0, 2), strBig = record(0, 3, 0x180000);
        ASSERT_EQ(vrkaswGateWrite(pgate, strLong.data(), static_cast<uint32_t>(strLong.size())), 0u);
        unsigned char* pcRoom = nullptr;
        // Once a record has passed the early fill, the room is counted to the real end of the
        // buffer: 0x200000 - 0x50000 = 0x1B0000 bytes. Counted to the early fill it would be
        // negative.
        EXPECT_EQ(vrkaswGateRoomLeft(pgate, &pcRoom), 0x200000u - 0x50000u);
        ASSERT_EQ(vrkaswGateWrite(pgate, strShort.data(), static_cast<uint32_t>(strShort.size())), 0u);
        ASSERT_EQ(vrkaswGateRoom(pgate, static_cast<uint32_t>(strBig.size()), &pcRoom), 0u);
        ASSERT_NE(pcRoom, nullptr);
        std::memcpy(pcRoom, strBig.data(), strBig.size());
        vrkaswGateCommit(pgate, static_cast<uint32_t>(strBig.size()));
        EXPECT_EQ(vrkaswDestroy(pasw), 0u);
        EXPECT_EQ(readFile(strOut + "t.del"), strLong + strShort + strBig);
        EXPECT_EQ(reports.sorted(), (std::vector<Report>{{strOut + "t.del", 3, true}}));
    });
}

TEST_F(Vrkasw, FilesSplitBetweenBuffersAtTheMaximumSize)
{
    // 100-byte records: 2621 fill a 262144-byte buffer to 262100 bytes.
    bounded([&] {
        Names files{"tab.del"}, paths{strDir};
        uint32_t ulRc = ~0u;
        Options o;
        // Two buffers of 262100 bytes make 524200, and a third would make 786300, more than
        // 600000. The file is therefore switched between buffers, and the five buffers give files
        // of two, two and one.
        o.llFileMaxSize = 600000;
        vrkasw* pasw = make(o, files, paths.plist, &ulRc);
        ASSERT_NE(pasw, nullptr);
        vrkaswGate* pgate = vrkaswOpen(pasw, &ulRc);
        std::string strAll;
        for (int i = 0; i < 2621 * 5; i++) {
            std::string s = record(0, i);
            strAll += s;
            ASSERT_EQ(vrkaswGateWrite(pgate, s.data(), 100), 0u);
        }
        EXPECT_EQ(vrkaswDestroy(pasw), 0u);
        std::string a = readFile(strDir + "tab.del"), b = readFile(strDir + "tab.e001"),
                    c = readFile(strDir + "tab.e002");
        EXPECT_EQ(a.size(), 524200u);
        EXPECT_EQ(b.size(), 524200u);
        EXPECT_EQ(c.size(), 262100u);
        // The pieces joined in name order must equal the input, which shows that no record is cut
        // or moved at a switch. The sizes alone would not show a swap of two buffers.
        EXPECT_EQ(a + b + c, strAll);
        EXPECT_FALSE(fs::exists(strDir + "tab.e003"));
        EXPECT_EQ(reports.sorted(), (std::vector<Report>{{strDir + "tab.del", 5242, true},
                                                         {strDir + "tab.e001", 5242, true},
                                                         {strDir + "tab.e002", 2621, true}}));
    });
}

// The trailer ends every file a header starts when each has its own, else
// the last file only.
TEST_F(Vrkasw, HeadersStartTheFilesTheirModeAsksAndTrailersEndThem)
{
    struct Case
    {
        uint32_t ulFlag;
        int iHeadersInFiles;
        std::vector<bool> vboTrailer;
    };
    // A header in every file asks for a trailer in every file, 3 and 3. A header in the first file
    // only makes the output one document spread over pieces, so its trailer belongs at the end of
    // the last piece.
    const Case cases[] = {{VRKASW_F_HEADER_ALL, 3, {true, true, true}},
                          {VRKASW_F_HEADER_FIRST, 1, {false, false, true}}};
    bounded([&] {
        for (const Case& c : cases) {
            std::string strOut = dir(std::to_string(c.ulFlag));
            Names files{"t.asc"}, paths{strOut};
            ochar* pcharHeader = ocharCreateFromFixed("HEAD\n", 5, 850);
            uint32_t ulRc = ~0u;
            Options o;
            o.llFileMaxSize = 1; // one buffer per file
            // With VRKASW_F_OWN_HEADER the header string passes to the writer, and this test does
            // not destroy it. The tests that leave the flag out destroy their header themselves,
            // after the writer.
            o.ulFlags |= c.ulFlag | VRKASW_F_OWN_HEADER;
            o.pcharHeader = pcharHeader;
            vrkasw* pasw = make(o, files, paths.plist, &ulRc);
            ASSERT_NE(pasw, nullptr);
            vrkaswSetTrailer(pasw, ocharCreateFromFixed("TAIL\n", 5, 850));
            vrkaswGate* pgate = vrkaswOpen(pasw, &ulRc);
            // 200000 bytes are more than half of a 262144-byte buffer, so two records never share
            // one. Three records therefore mean three buffers and, with the split size of 1, three
            // files.
            std::string s(200000, 'x');
            for (int i = 0; i < 3; i++) // 200000-byte records: one per buffer
                ASSERT_EQ(vrkaswGateWrite(pgate, s.data(), static_cast<uint32_t>(s.size())), 0u);
            EXPECT_EQ(vrkaswDestroy(pasw), 0u);
            int iHeaders = 0;
            size_t ulFile = 0;
            for (const char* pzc : {"t.asc", "t.e001", "t.e002"}) {
                std::string strData = readFile(strOut + pzc);
                bool boHead = strData.rfind("HEAD\n", 0) == 0;
                bool boTail = strData.size() >= 5 && strData.compare(strData.size() - 5, 5, "TAIL\n") == 0;
                iHeaders += boHead;
                EXPECT_EQ(boTail, c.vboTrailer[ulFile++]) << pzc;
                // The exact size rules out what the two flags cannot show, such as a header
                // written twice: 200000 bytes of data plus 5 for each of header and trailer found.
                EXPECT_EQ(strData.size(), 200000u + (boHead ? 5u : 0u) + (boTail ? 5u : 0u)) << pzc;
            }
            EXPECT_EQ(iHeaders, c.iHeadersInFiles);
        }
    });
}

TEST_F(Vrkasw, ExternalHeaderIsWrittenAndReportedByEveryThread)
{
    bounded([&] {
        std::string strA = dir("a"), strB = dir("b");
        std::string strHeader = strDir + "hdr.txt";
        Names files{"t.del"}, paths{strA, strB};
        ochar* pcharHeader = ocharCreateFromFixed("H1,H2\n", 6, 850);
        ochar* pcharName = ocharCreateFromFixed(strHeader.data(), static_cast<int>(strHeader.size()), 850);
        uint32_t ulRc = ~0u;
        Options o;
        // The header goes to a file of its own instead of into the data, so the data files must
        // hold the records' bytes and nothing more: 400000 each. Partition 7 marks data files and
        // header file alike with ".007".
        o.ulFlags |= VRKASW_F_HEADER_EXTERNAL | VRKASW_F_LOCKED_NAMING;
        o.pcharHeader = pcharHeader;
        o.pcharHeaderName = pcharName;
        o.iPartition = 7;
        vrkasw* pasw = make(o, files, paths.plist, &ulRc);
        ASSERT_NE(pasw, nullptr);
        vrkaswGate* pgate = vrkaswOpen(pasw, &ulRc);
        std::string s(200000, 'y');
        for (int i = 0; i < 4; i++) // the pool alternates the two threads
            ASSERT_EQ(vrkaswGateWrite(pgate, s.data(), static_cast<uint32_t>(s.size())), 0u);
        EXPECT_EQ(vrkaswDestroy(pasw), 0u);
        EXPECT_EQ(readFile(strHeader + ".007"), "H1,H2\n");
        EXPECT_EQ(readFile(strA + "t.del.007").size(), 400000u);
        EXPECT_EQ(readFile(strB + "t.del.007").size(), 400000u);
        // Each of the two writer threads, one per path, reports the header file, with 0 rows and
        // without a task. The receiver must therefore expect the same header name more than once.
        EXPECT_EQ(reports.sorted(), (std::vector<Report>{{strA + "t.del.007", 2, true},
                                                         {strB + "t.del.007", 2, true},
                                                         {strHeader + ".007", 0, false},
                                                         {strHeader + ".007", 0, false}}));
        // The writer was made without VRKASW_F_OWN_HEADER, so both strings remain the test's. They
        // are destroyed only after the writer, which uses them up to its end.
        ocharDestroy(pcharHeader);
        ocharDestroy(pcharName);
    });
}

TEST_F(Vrkasw, AppendModeKeepsTheFirstFileAndAPathWithoutDataGetsAnEmptyFile)
{
    bounded([&] {
        std::string strA = dir("a"), strB = dir("b");
        {
            std::ofstream(strA + "t.del") << "OLD\n";
        }
        Names files{"t.del"}, paths{strA, strB};
        uint32_t ulRc = ~0u;
        Options o;
        // Appending is asked by leaving VRKASW_F_CREATE out and setting VRKASW_F_APPEND. The
        // locked naming goes with a list of more than one path.
        o.ulFlags = VRKASW_F_APPEND | VRKASW_F_LOCKED_NAMING;
        vrkasw* pasw = make(o, files, paths.plist, &ulRc);
        ASSERT_NE(pasw, nullptr);
        vrkaswGate* pgate = vrkaswOpen(pasw, &ulRc);
        ASSERT_EQ(vrkaswGateWrite(pgate, "NEW\n", 4), 0u);
        EXPECT_EQ(vrkaswDestroy(pasw), 0u);
        // The single record sits in the first buffer, which belongs to the first path, so it
        // follows that file's old line. The second path had no buffer to write, yet its file is
        // made, empty, and reported with 0 rows: a reader can rely on one file per path.
        EXPECT_EQ(readFile(strA + "t.del"), "OLD\nNEW\n");
        EXPECT_TRUE(fs::exists(strB + "t.del"));
        EXPECT_EQ(readFile(strB + "t.del"), "");
        EXPECT_EQ(reports.sorted(), (std::vector<Report>{{strA + "t.del", 1, true}, {strB + "t.del", 0, true}}));
    });
}

// A created output replaces an earlier run's whole: the pieces of its own
// series that follow its last one are removed, up to the first gap, so that
// a loader taking every piece gets this run's rows only. Appended output,
// other base names and other partitions are left as they were.
TEST_F(Vrkasw, CreatedOutputRemovesTheLaterPiecesOfAnEarlierRun)
{
    const std::vector<std::string> vstrOld = {"t.del",  "t.e001", "t.e002",    "t.e003",
                                              "t.e005", "u.e002", "t.del.004", "t.e001.004"};
    struct Case
    {
        uint32_t ulFlags;
        int32_t iPartition;
        int iNbPath; // equal paths sharing one counter
        int iRecords;
        std::set<std::string> setRemoved;
    };
    // With two records the run writes t.del and t.e001, then removes t.e002 and t.e003 and stops
    // at the gap before t.e005. No record still makes t.del, so the removal starts at t.e001. Two
    // equal paths count as one series: three records use the names up to t.e002. Partition 4
    // touches only names that end in ".004".
    const Case cases[] = {
        {VRKASW_F_CREATE, -1, 1, 2, {"t.e002", "t.e003"}},
        {0, -1, 1, 0, {"t.e001", "t.e002", "t.e003"}},
        {VRKASW_F_CREATE | VRKASW_F_LOCKED_NAMING, -1, 2, 3, {"t.e003"}},
        {VRKASW_F_CREATE, 4, 1, 1, {"t.e001.004"}},
        {VRKASW_F_APPEND, -1, 1, 2, {}},
    };
    bounded([&] {
        int iCase = 0;
        for (const Case& c : cases) {
            // The counter moves on here, so the case numbers in the failure texts start at 1,
            // while the directories start at c0.
            std::string strOut = dir("c" + std::to_string(iCase++));
            for (const std::string& s : vstrOld)
                std::ofstream(strOut + s) << "OLD\n";
            Names files{"t.del"}, paths{};
            for (int i = 0; i < c.iNbPath; i++)
                paths.add(strOut);
            uint32_t ulRc = ~0u;
            Options o;
            o.llFileMaxSize = 1; // one buffer per file
            o.ulFlags = c.ulFlags;
            o.iPartition = c.iPartition;
            vrkasw* pasw = make(o, files, paths.plist, &ulRc);
            ASSERT_NE(pasw, nullptr);
            vrkaswGate* pgate = vrkaswOpen(pasw, &ulRc);
            // 200000 bytes allow one record per buffer and, with the split size of 1, one buffer
            // per file; the number of records is thus the number of files.
            std::string s(200000, 'n');
            for (int i = 0; i < c.iRecords; i++) // one record per buffer
                ASSERT_EQ(vrkaswGateWrite(pgate, s.data(), static_cast<uint32_t>(s.size())), 0u);
            EXPECT_EQ(vrkaswDestroy(pasw), 0u);
            // Every old name is checked in both directions: the ones listed must be gone, and all
            // others must still be there, whether this run rewrote them or left them alone.
            for (const std::string& strName : vstrOld)
                EXPECT_EQ(fs::exists(strOut + strName), c.setRemoved.count(strName) == 0)
                    << strName << " in case " << iCase;
            EXPECT_EQ(readFile(strOut + "t.e005"), "OLD\n");
        }
    });
}

// A later piece that another run holds is neither removed nor passed over:
// the run fails and names it.
TEST_F(Vrkasw, LaterPieceThatAnotherRunHoldsFailsTheRun)
{
    bounded([&] {
        MsgsCapture capture;
        for (const char* pzc : {"t.del", "t.e001", "t.e002"})
            std::ofstream(strDir + pzc) << "OLD\n";
        // flock belongs to the open file, not to the process, so a lock taken here through its own
        // descriptor stands against the writer's open of the same file just as one of another
        // process would.
        int iFd = open((strDir + "t.e001").c_str(), O_RDONLY);
        ASSERT_GE(iFd, 0);
        ASSERT_EQ(flock(iFd, LOCK_EX), 0);
        Names files{"t.del"}, paths{strDir};
        uint32_t ulRc = ~0u;
        vrkasw* pasw = make(Options{}, files, paths.plist, &ulRc);
        ASSERT_NE(pasw, nullptr);
        vrkaswGate* pgate = vrkaswOpen(pasw, &ulRc);
        ASSERT_EQ(vrkaswGateWrite(pgate, "NEW\n", 4), 0u);
        uint32_t ulDestroy = vrkaswDestroy(pasw);
        // Closing gives the lock back, and it comes after the destruction because the later pieces
        // are removed there. An earlier close would let the writer remove the piece.
        close(iFd);
        EXPECT_EQ(ulDestroy, TOOLS_RC_ERRNO | EWOULDBLOCK);
        EXPECT_EQ(orcLevel(ulDestroy), 8);
        EXPECT_NE(capture.text().find("VRKU347E lock FAILURE ON FILE " + strDir + "t.e001 (another run is writing it)"),
                  std::string::npos)
            << capture.text();
        // The run's own data is written in full; only the clearing of the old pieces failed.
        // t.e002 stays because the removal ends at the held piece instead of going on behind it.
        EXPECT_EQ(readFile(strDir + "t.del"), "NEW\n");
        EXPECT_EQ(readFile(strDir + "t.e001"), "OLD\n");
        EXPECT_TRUE(fs::exists(strDir + "t.e002"));
    });
}

TEST_F(Vrkasw, DestroyHandsOverThePartialBuffersOfGatesLeftOpen)
{
    bounded([&] {
        Names files{"t.del"}, paths{strDir};
        uint32_t ulRc = ~0u;
        Options o;
        o.iNbGate = 2;
        vrkasw* pasw = make(o, files, paths.plist, &ulRc);
        vrkaswGate* pgateA = vrkaswOpen(pasw, &ulRc);
        vrkaswGate* pgateB = vrkaswOpen(pasw, &ulRc);
        // The records of the two gates alternate, but each gate gathers its own in its own buffer.
        // In the file a1 and a2 therefore stand together, and the order of the buffers is the
        // order in which the gates are closed.
        ASSERT_EQ(vrkaswGateWrite(pgateA, "a1\n", 3), 0u);
        ASSERT_EQ(vrkaswGateWrite(pgateB, "b1\n", 3), 0u);
        ASSERT_EQ(vrkaswGateWrite(pgateA, "a2\n", 3), 0u);
        // Gate slot 0 is closed first; it holds the gate opened last.
        EXPECT_EQ(pgateB->iGateIndex, 0);
        EXPECT_EQ(vrkaswDestroy(pasw), 0u);
        EXPECT_EQ(readFile(strDir + "t.del"), "b1\na1\na2\n");
    });
}

TEST_F(Vrkasw, RecordLargerThanABufferIsRefusedWhole)
{
    bounded([&] {
        MsgsCapture capture;
        Names files{"t.del"}, paths{strDir};
        uint32_t ulRc = ~0u;
        vrkasw* pasw = make(Options{}, files, paths.plist, &ulRc);
        vrkaswGate* pgate = vrkaswOpen(pasw, &ulRc);
        // One byte more than the buffer. The record is refused before anything is copied, so the
        // gate stays usable and takes one of exactly 262144 bytes next.
        std::string s(262145, 'z');
        EXPECT_EQ(vrkaswGateWrite(pgate, s.data(), static_cast<uint32_t>(s.size())), VRKASW_RC_TOO_LONG);
        EXPECT_EQ(vrkaswGateWrite(pgate, s.data(), 262144), 0u);
        EXPECT_EQ(vrkaswGateWrite(pgate, s.data(), 300000), VRKASW_RC_TOO_LONG);
        EXPECT_EQ(vrkaswDestroy(pasw), 0u);
        EXPECT_EQ(readFile(strDir + "t.del").size(), 262144u);
        // Said once for the writer, however many records it refuses.
        EXPECT_EQ(capture.text(), "VRKU363E IMPOSSIBLE TO ALLOCATE RESOURCES TO UNLOAD (RECORD OF 262145 BYTES, "
                                  "OUTPUT BUFFERS OF 262144 BYTES)\n");
    });
}

// Standard output redirected to a file while the body runs.
std::string withStdout(const std::string& strFile, const std::function<void()>& body)
{
    // Text already waiting in stdio must go to the old output before the descriptor is switched;
    // left in the buffer, it would land in the file and spoil the comparison.
    fflush(stdout);
    // The duplicate keeps the real standard output open while descriptor 1 points to the file. The
    // switch holds for the whole process, so any other thread that prints in the meantime writes
    // to the file too.
    int iSaved = dup(1);
    int iFd = open(strFile.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    dup2(iFd, 1);
    close(iFd);
    body();
    // Flushed once more before switching back, for the same reason the other way round: what the
    // body printed through stdio belongs to the file.
    fflush(stdout);
    dup2(iSaved, 1);
    close(iSaved);
    return readFile(strFile);
}

TEST_F(Vrkasw, StandardOutputGetsTheHeaderOnceAndTheRowCapOnly)
{
    bounded([&] {
        Names files{"stdout"}, paths{strDir};
        ochar* pcharHeader = ocharCreateFromFixed("HDR\n", 4, 850);
        // Codes are stored here and checked after the redirection has ended, so that a failure
        // text of the framework does not go into the captured output.
        uint32_t ulWriteRc[12] = {};
        std::string strOut = withStdout(strDir + "out", [&] {
            uint32_t ulRc = ~0u;
            Options o;
            o.iType = VRKASW_T_ASYNC_LIMITED_WRITE;
            o.ulFlags = VRKASW_F_STDOUT | VRKASW_F_HEADER_FIRST;
            o.llMaxRows = 10;
            o.llSizeLimit = 5; // no size cap on standard output
            // A split size has no effect on standard output, which cannot change its name: the ten
            // rows and the header come out as one stream.
            o.llFileMaxSize = 1;
            o.pcharHeader = pcharHeader;
            vrkasw* pasw = make(o, files, paths.plist, &ulRc);
            vrkaswGate* pgate = vrkaswOpen(pasw, &ulRc);
            for (int i = 0; i < 12; i++)
                ulWriteRc[i] = vrkaswGateWrite(pgate, "row\n", 4);
            EXPECT_EQ(vrkaswGateClose(pgate), 0u);
            vrkaswOpen(pasw, &ulRc); // a second gate writes no second header
            EXPECT_EQ(vrkaswDestroy(pasw), 0u);
        });
        std::string strExpected = "HDR\n";
        for (int i = 0; i < 10; i++)
            strExpected += "row\n";
        EXPECT_EQ(strOut, strExpected);
        // The tenth record is the last one that the cap of 10 allows, and the eleventh is refused.
        // The header line counts as no row, in the cap or in the report.
        EXPECT_EQ(ulWriteRc[9], 0u);
        EXPECT_EQ(ulWriteRc[10], VRKASW_RC_LIMIT);
        EXPECT_EQ(reports.sorted(), (std::vector<Report>{{"stdout", 10, true}}));
        ocharDestroy(pcharHeader);
    });
}

// ---------------------------------------------------------------------------
// Row and byte caps.

TEST_F(Vrkasw, CapsRefuseEveryRecordThatWouldPassThem)
{
    struct Case
    {
        int64_t llMaxRows;
        int64_t llSizeLimit;
        std::vector<uint32_t> lengths;
        std::vector<uint32_t> results;
    };
    const uint32_t L = VRKASW_RC_LIMIT;
    // Both caps count accepted records only. Under 1000 bytes three records of 300 make 900, the
    // fourth would make 1200 and is refused, the next of 100 reaches exactly 1000 and passes, and
    // one byte more does not. With 5 rows and 25 bytes the third 10 is refused, yet a 5 still
    // fits. 0 and -1 both mean no cap.
    const Case cases[] = {
        {10, -1, std::vector<uint32_t>(11, 8), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, L}},
        {-1, 1000, {300, 300, 300, 300, 100, 1}, {0, 0, 0, L, 0, L}},
        {3, 1000, {10, 10, 10, 10}, {0, 0, 0, L}},
        {5, 25, {10, 10, 10, 5}, {0, 0, L, 0}},
        {0, 0, std::vector<uint32_t>(20, 100), std::vector<uint32_t>(20, 0)},
        {2, 300000, {262145, 10, 10, 10}, {VRKASW_RC_TOO_LONG, 0, 0, L}}, // a refused record counts nowhere
    };
    bounded([&] {
        int iCase = 0;
        for (const Case& c : cases) {
            std::string strOut = dir("c" + std::to_string(iCase++));
            Names files{"t.del"}, paths{strOut};
            uint32_t ulRc = ~0u;
            Options o;
            o.iType = VRKASW_T_ASYNC_LIMITED_WRITE;
            o.llMaxRows = c.llMaxRows;
            o.llSizeLimit = c.llSizeLimit;
            vrkasw* pasw = make(o, files, paths.plist, &ulRc);
            EXPECT_EQ(pasw->iMaxFile, 1000);
            vrkaswGate* pgate = vrkaswOpen(pasw, &ulRc);
            std::string strExpected;
            for (size_t i = 0; i < c.lengths.size(); i++) {
                // Each record consists of a letter of its own, so the file's content tells which
                // records were taken, not just how many bytes.
                std::string s(c.lengths[i], static_cast<char>('a' + i % 26));
                uint32_t ulWrite = vrkaswGateWrite(pgate, s.data(), c.lengths[i]);
                EXPECT_EQ(ulWrite, c.results[i]) << "case " << iCase << " record " << i;
                if (ulWrite == 0)
                    strExpected += s;
            }
            EXPECT_EQ(vrkaswDestroy(pasw), 0u);
            EXPECT_EQ(readFile(strOut + "t.del"), strExpected);
        }
    });
}

TEST_F(Vrkasw, RowCapHoldsAcrossProducers)
{
    bounded([&] {
        Names files{"t.del"}, paths{strDir};
        uint32_t ulRc = ~0u;
        Options o;
        o.iType = VRKASW_T_ASYNC_LIMITED_WRITE;
        o.iNbGate = 2;
        o.llMaxRows = 100;
        vrkasw* pasw = make(o, files, paths.plist, &ulRc);
        std::atomic<int> iAccepted{0};
        std::vector<std::thread> producers;
        // Each producer tries 200 records and goes on after a refusal, so 400 attempts meet a cap
        // of 100. How the 100 are shared out depends on timing; their sum, the file's 2000 bytes
        // and the reported rows do not.
        for (int p = 0; p < 2; p++)
            producers.emplace_back([&, p] {
                uint32_t ulOpenRc;
                vrkaswGate* pgate = vrkaswOpen(pasw, &ulOpenRc);
                for (int i = 0; i < 200; i++) {
                    std::string s = record(p, i, 20);
                    if (vrkaswGateWrite(pgate, s.data(), 20) == 0)
                        iAccepted++;
                }
                EXPECT_EQ(vrkaswGateClose(pgate), 0u);
            });
        for (std::thread& t : producers)
            t.join();
        EXPECT_EQ(vrkaswDestroy(pasw), 0u);
        EXPECT_EQ(iAccepted.load(), 100);
        EXPECT_EQ(readFile(strDir + "t.del").size(), 2000u);
        EXPECT_EQ(reports.sorted(), (std::vector<Report>{{strDir + "t.del", 100, true}}));
    });
}

// ---------------------------------------------------------------------------
// File names.

struct NameCase
{
    // One case of the naming rules: what the writer is made from, and the names it must give one
    // after the other.
    int32_t iType;
    std::vector<std::string> files;
    std::vector<std::string> paths;
    int32_t iPartition;
    uint32_t ulFlags;
    std::vector<std::string> names; // drawn in turn by thread 0, or by the declared writer
};

TEST_F(Vrkasw, FileNamesFollowPathBaseSequenceAndPartition)
{
    const int32_t A = VRKASW_T_ASYNC_WRITE, D = VRKASW_T_DECLARED_WRITE;
    // The first data file has the base name, later ones get ".e" and three digits in place of the
    // extension: tab.del, tab.e001. A leading dot starts no extension, so .profile becomes
    // .profile.e001. A partition is added last. LOB files start at e001, and "./" stands in for a
    // missing path. Standard output takes no path.
    const NameCase cases[] = {
        {A, {"tab.del"}, {"/u/out/"}, -1, 0, {"/u/out/tab.del", "/u/out/tab.e001", "/u/out/tab.e002"}},
        {A, {"tab.del"}, {"/u/out/"}, 3, 0, {"/u/out/tab.del.003", "/u/out/tab.e001.003"}},
        {A, {"tab"}, {}, -1, 0, {"tab", "tab.e001"}},
        {A, {"tab"}, {}, 12, 0, {"tab.012", "tab.e001.012"}},
        {A, {".profile"}, {}, -1, 0, {".profile", ".profile.e001"}},
        {A, {"tab."}, {}, -1, 0, {"tab", "tab.e001"}},
        {A, {"stdout"}, {"/u/out/"}, -1, VRKASW_F_STDOUT, {"stdout", "stdout.e001"}},
        {D, {"lob"}, {}, -1, 0, {"./lob.e001", "./lob.e002"}},
        {D,
         {"lob"},
         {"/a/", "/b/"},
         -1,
         VRKASW_F_LOCKED_NAMING,
         {"/a/lob.e001", "/b/lob.e001", "/a/lob.e002", "/b/lob.e002"}},
    };
    bounded([&] {
        for (const NameCase& c : cases) {
            Names files{}, paths{};
            for (const std::string& s : c.files)
                files.add(s);
            for (const std::string& s : c.paths)
                paths.add(s);
            uint32_t ulRc = ~0u;
            Options o;
            o.iType = c.iType;
            o.iPartition = c.iPartition;
            o.ulFlags |= c.ulFlags;
            // An empty list of paths is passed as null, the form that callers without paths use.
            vrkasw* pasw = make(o, files, c.paths.empty() ? nullptr : paths.plist, &ulRc);
            ASSERT_NE(pasw, nullptr);
            vrkaswNotifyError(pasw); // the threads make no file at their end
            for (const std::string& strName : c.names) {
                char acName[VRKASW_NAME_SIZE];
                // Data writers draw names for a given thread, whose path counts; a declared writer
                // has no fixed thread for a name, so it passes null and the names go round the
                // paths.
                _vrkaswGetNewFilename(pasw, acName, c.iType == D ? nullptr : pasw->apWriter[0], &ulRc);
                EXPECT_EQ(ulRc, 0u);
                EXPECT_EQ(std::string(acName), strName);
            }
            // vrkaswNotifyError stops the work but is no failure of a file, so the destruction
            // still returns 0.
            EXPECT_EQ(vrkaswDestroy(pasw), 0u);
        }
    });
}

// Draws names until the writer has none left; the names in order.
std::vector<std::string> drawAll(vrkasw* pasw, vrkaswWriter* pw, uint32_t* pulLastRc)
{
    // Ends because the names of a writer are finite: three digits per base name and a fixed list
    // of base names. The code of the refusing call stays in *pulLastRc for the caller.
    std::vector<std::string> names;
    for (;;) {
        char acName[VRKASW_NAME_SIZE];
        if (_vrkaswGetNewFilename(pasw, acName, pw, pulLastRc) < 0)
            return names;
        names.push_back(acName);
    }
}

TEST_F(Vrkasw, NamesRunOutAfterEveryBaseFileOfEveryPathIsUsed)
{
    struct Case
    {
        int32_t iType;
        std::vector<std::string> first; // the first three names
        std::string strLast;
        size_t ulCount;
    };
    // A declared writer has e001 to e999 for each base name: 2 * 999 = 1998 names. The limited
    // writer also uses the plain name of its first base, 1000 names, but starts the second one at
    // e001, which adds 999.
    const Case cases[] = {
        {VRKASW_T_DECLARED_WRITE, {"./a.e001", "./a.e002", "./a.e003"}, "./b.e999", 2 * 999},
        {VRKASW_T_ASYNC_LIMITED_WRITE, {"x", "x.e001", "x.e002"}, "y.e999", 1000 + 999},
    };
    bounded([&] {
        for (const Case& c : cases) {
            Names files{c.iType == VRKASW_T_DECLARED_WRITE ? "a" : "x", c.iType == VRKASW_T_DECLARED_WRITE ? "b" : "y"};
            uint32_t ulRc = ~0u;
            Options o;
            o.iType = c.iType;
            vrkasw* pasw = make(o, files, nullptr, &ulRc);
            vrkaswNotifyError(pasw);
            std::vector<std::string> names =
                drawAll(pasw, c.iType == VRKASW_T_DECLARED_WRITE ? nullptr : pasw->apWriter[0], &ulRc);
            EXPECT_EQ(ulRc, VRKASW_RC_NO_NAME);
            ASSERT_EQ(names.size(), c.ulCount);
            EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3), c.first);
            EXPECT_EQ(names.back(), c.strLast);
            // A set drops repeats, so equal sizes prove that no name came twice. A repeated name
            // would let one file overwrite another.
            EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
            if (c.iType == VRKASW_T_ASYNC_LIMITED_WRITE) {
                // Index 0 is "x" and indexes 1 to 999 are x.e001 to x.e999, so index 1000 is the
                // first name of the second base.
                EXPECT_EQ(names[1000], "y.e001");
            }
            // Having run out is a lasting state: one more draw must be refused as well and must
            // not start the numbers again.
            char acName[VRKASW_NAME_SIZE];
            EXPECT_EQ(_vrkaswGetNewFilename(pasw, acName,
                                            c.iType == VRKASW_T_DECLARED_WRITE ? nullptr : pasw->apWriter[0], &ulRc),
                      -1);
            EXPECT_EQ(vrkaswDestroy(pasw), 0u);
        }
    });
}

TEST_F(Vrkasw, EqualPathsShareOneCounterAndNeverRepeatANameAcrossBaseFiles)
{
    bounded([&] {
        // Two entries with the same path give two writer threads that put their files into one
        // directory. Counters of their own would give both threads the same names.
        Names files{"x", "y"}, paths{"/o/", "/o/"};
        uint32_t ulRc = ~0u;
        Options o;
        o.iType = VRKASW_T_ASYNC_LIMITED_WRITE;
        o.ulFlags |= VRKASW_F_LOCKED_NAMING;
        vrkasw* pasw = make(o, files, paths.plist, &ulRc);
        vrkaswNotifyError(pasw);
        std::vector<std::string> names;
        // The two threads draw in turn, and 3000 attempts go well past the 1999 names there are:
        // 1000 with base x and 999 with base y. Refused draws are left out of the vector.
        for (int i = 0; i < 3000; i++) {
            char acName[VRKASW_NAME_SIZE];
            if (_vrkaswGetNewFilename(pasw, acName, pasw->apWriter[i % 2], &ulRc) >= 0)
                names.push_back(acName);
        }
        EXPECT_EQ(names.size(), 1999u);
        EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
        EXPECT_EQ(vrkaswDestroy(pasw), 0u);
    });
}

TEST_F(Vrkasw, HeaderFileNamesCarryThePartition)
{
    struct Case
    {
        std::string strRef;
        int32_t iPartition;
        std::string strName;
    };
    // A name with a dot gets the partition as three digits after a second dot, hdr.txt.007, while
    // one without a dot gets four, hdr.0007. Without a partition the name stays as it is.
    const Case cases[] = {
        {"hdr.txt", -1, "hdr.txt"}, {"hdr.txt", 7, "hdr.txt.007"}, {"hdr", -1, "hdr"}, {"hdr", 7, "hdr.0007"}};
    bounded([&] {
        for (const Case& c : cases) {
            Names files{"t"};
            ochar* pcharRef = ocharCreateFromFixed(c.strRef.data(), static_cast<int>(c.strRef.size()), 850);
            uint32_t ulRc = ~0u;
            Options o;
            o.iPartition = c.iPartition;
            o.pcharHeaderName = pcharRef;
            vrkasw* pasw = make(o, files, nullptr, &ulRc);
            vrkaswNotifyError(pasw);
            char acName[VRKASW_NAME_SIZE];
            _vrkaswGetHeaderFilename(pasw, acName);
            EXPECT_EQ(std::string(acName), c.strName);
            EXPECT_EQ(vrkaswDestroy(pasw), 0u);
            ocharDestroy(pcharRef);
        }
    });
}

TEST_F(Vrkasw, NameLongerThanItsAreaIsRefusedNotCut)
{
    bounded([&] {
        // Path and base name together make 3 + 254 = 257 characters, more than the name area
        // takes. A cut name could be that of another file, so the draw is refused instead.
        Names files{std::string(250, 'n') + ".del"}, paths{"/d/"};
        uint32_t ulRc = ~0u;
        vrkasw* pasw = make(Options{}, files, paths.plist, &ulRc);
        vrkaswNotifyError(pasw);
        // Filled beforehand, so that the comparison after the call shows that a refusal leaves the
        // caller's area alone.
        char acName[VRKASW_NAME_SIZE] = "unchanged";
        EXPECT_EQ(_vrkaswGetNewFilename(pasw, acName, pasw->apWriter[0], &ulRc), -1);
        EXPECT_EQ(ulRc, VRKASW_RC_TOO_LONG);
        EXPECT_STREQ(acName, "unchanged");
        EXPECT_EQ(vrkaswDestroy(pasw), 0u);
    });
}

// ---------------------------------------------------------------------------
// LOB files.

struct LobRun
{
    // What a series of LOB values gave: for each value the location text that a data row would
    // carry, and the code of its declaration or of the last piece written.
    std::vector<std::string> locations;
    std::vector<uint32_t> results;
};

// Declares and writes each value in pieces of at most ulPiece bytes.
LobRun writeLobs(vrkaswGate* pgate, const std::vector<std::string>& values, size_t ulPiece)
{
    LobRun run;
    for (const std::string& v : values) {
        char acLocation[VRKASW_NAME_SIZE + 48];
        // Preset to a length that no expected location has. A refused declaration must set it to
        // 0: the location built below is then empty and reads nothing of the area, which no one
        // has filled.
        uint32_t ulLen = 99;
        uint32_t ulRc = vrkaswDeclareWrite(pgate, static_cast<uint32_t>(v.size()), acLocation, &ulLen);
        // An empty value is complete with its declaration and writes no piece. A refusal ends the
        // loop, so its code is the one stored. 20 bytes in pieces of 7 go out as 7, 7 and 6.
        for (size_t ul = 0; ulRc == 0 && ul < v.size(); ul += ulPiece)
            ulRc = vrkaswGateWrite(pgate, v.data() + ul, static_cast<uint32_t>(std::min(ulPiece, v.size() - ul)));
        run.locations.push_back(std::string(acLocation, ulLen));
        run.results.push_back(ulRc);
    }
    return run;
}

TEST_F(Vrkasw, OneFilePerLobValueWithEmptyValuesSharingAFile)
{
    bounded([&] {
        Names files{"lob"}, paths{strDir};
        uint32_t ulRc = ~0u;
        Options o;
        o.iType = VRKASW_T_DECLARED_WRITE;
        o.iBufferSize = 100000;
        vrkasw* pasw = make(o, files, paths.plist, &ulRc);
        ASSERT_EQ(ulRc, 0u);
        vrkaswGate* pgate = vrkaswOpen(pasw, &ulRc);
        std::string big(600000, '\0');
        for (size_t i = 0; i < big.size(); i++)
            big[i] = static_cast<char>(i * 7 + i / 251);
        // The big value needs three buffers of 262144 bytes and comes in pieces of 32768, so its
        // file is written in several steps by one open item.
        LobRun run = writeLobs(pgate, {std::string(10, 'a'), "", "", std::string(20, 'b'), big}, 32768);
        EXPECT_EQ(vrkaswGateClose(pgate), 0u);
        EXPECT_EQ(vrkaswDestroy(pasw), 0u);
        EXPECT_EQ(run.results, (std::vector<uint32_t>{0, 0, 0, 0, 0}));
        // The two empty values share lob.e002, which is made once and stays empty. Giving each its
        // own file would use up one of the 999 names for nothing.
        EXPECT_EQ(run.locations,
                  (std::vector<std::string>{strDir + "lob.e001", strDir + "lob.e002", strDir + "lob.e002",
                                            strDir + "lob.e003", strDir + "lob.e004"}));
        EXPECT_EQ(readFile(strDir + "lob.e001"), std::string(10, 'a'));
        EXPECT_TRUE(fs::exists(strDir + "lob.e002"));
        EXPECT_EQ(readFile(strDir + "lob.e002"), "");
        EXPECT_EQ(readFile(strDir + "lob.e003"), std::string(20, 'b'));
        EXPECT_EQ(readFile(strDir + "lob.e004"), big);
        // LOB files are not announced through the ending callback; their names reach the reader by
        // the locations in the rows.
        EXPECT_TRUE(reports.sorted().empty());
    });
}

// LOB files of an earlier run under this run's names would be taken with
// this run's by a loader that reads every file of the name: a created run
// removes every one it did not write, across a gap and into the next LOBFILE
// name. Appended rows name the earlier files, so an appending run keeps them
// and draws the names past them. Other names and partitions stay either way.
TEST_F(Vrkasw, LobFilesOfAnEarlierRunAreReplacedWholeOrKeptWhenAppending)
{
    const std::vector<std::string> vstrOld = {"lob.e001",  "lob.e002",   "lob.e003",    "lob.e005",
                                              "more.e001", "other.e001", "lob.e001.004"};
    struct Case
    {
        uint32_t ulFlags;
        int iValues;
        std::vector<std::string> locations;
        std::set<std::string> setRemoved;
    };
    // Two new values rewrite e001 and e002 and remove e003, e005 behind the gap, and the file of
    // the next base name. Without values all of them go. The appending run skips every name in use
    // and takes the free ones, e004 and then e006.
    const Case cases[] = {
        {VRKASW_F_CREATE, 2, {"lob.e001", "lob.e002"}, {"lob.e003", "lob.e005", "more.e001"}},
        {VRKASW_F_CREATE, 0, {}, {"lob.e001", "lob.e002", "lob.e003", "lob.e005", "more.e001"}},
        {VRKASW_F_APPEND, 2, {"lob.e004", "lob.e006"}, {}},
    };
    bounded([&] {
        int iCase = 0;
        for (const Case& c : cases) {
            std::string strOut = dir("l" + std::to_string(iCase++));
            for (const std::string& str : vstrOld)
                std::ofstream(strOut + str) << "OLD\n";
            Names files{"lob", "more"}, paths{strOut};
            uint32_t ulRc = ~0u;
            Options o;
            o.iType = VRKASW_T_DECLARED_WRITE;
            o.ulFlags = c.ulFlags;
            vrkasw* pasw = make(o, files, paths.plist, &ulRc);
            ASSERT_NE(pasw, nullptr);
            vrkaswGate* pgate = vrkaswOpen(pasw, &ulRc);
            LobRun run = writeLobs(pgate, std::vector<std::string>(static_cast<size_t>(c.iValues), "NEW"), 3);
            EXPECT_EQ(vrkaswGateClose(pgate), 0u);
            EXPECT_EQ(vrkaswDestroy(pasw), 0u);
            std::vector<std::string> locations;
            for (const std::string& str : c.locations)
                locations.push_back(strOut + str);
            EXPECT_EQ(run.locations, locations) << "case " << iCase;
            for (const std::string& str : locations)
                EXPECT_EQ(readFile(str), "NEW");
            for (const std::string& str : vstrOld) {
                // An old name that this run used exists again with new content, so it counts as
                // present, although the file of the earlier run was replaced.
                bool boWritten = std::find(c.locations.begin(), c.locations.end(), str) != c.locations.end();
                EXPECT_EQ(fs::exists(strOut + str), boWritten || c.setRemoved.count(str) == 0)
                    << str << " in case " << iCase;
            }
        }
    });
}

TEST_F(Vrkasw, LobLocationSpecifiersGatherValuesInOneFile)
{
    bounded([&] {
        std::string strA = dir("a"), strB = dir("b");
        Names files{"lob"}, paths{strA, strB};
        uint32_t ulRc = ~0u;
        Options o;
        o.iType = VRKASW_T_DECLARED_WRITE;
        o.ulFlags |= VRKASW_F_LLS | VRKASW_F_LOCKED_NAMING;
        o.llFileMaxSize = 2147483647;
        o.iNbGate = 2;
        vrkasw* pasw = make(o, files, paths.plist, &ulRc);
        vrkaswGate* pgateA = vrkaswOpen(pasw, &ulRc);
        vrkaswGate* pgateB = vrkaswOpen(pasw, &ulRc);
        // A location names file, offset and length. The value of 10 bytes starts at 0, the empty
        // one after it at 10 with length 0, and the last one also at 10 with length 20, since the
        // empty value took no space.
        LobRun runA = writeLobs(pgateA, {std::string(10, 'a'), "", std::string(20, 'c')}, 7);
        LobRun runB = writeLobs(pgateB, {"", ""}, 7); // only empty values: no file
        EXPECT_EQ(runA.locations, (std::vector<std::string>{"lob.e001.0.10/", "lob.e001.10.0/", "lob.e001.10.20/"}));
        // The second gate draws its name from the second directory, whose counter starts at e001
        // as well. The locations do not carry the directory, so both gates show the same file
        // name.
        EXPECT_EQ(runB.locations, (std::vector<std::string>{"lob.e001.0.0/", "lob.e001.0.0/"}));
        EXPECT_EQ(vrkaswDestroy(pasw), 0u);
        EXPECT_EQ(readFile(strA + "lob.e001"), std::string(10, 'a') + std::string(20, 'c'));
        EXPECT_FALSE(fs::exists(strB + "lob.e001"));
    });
}

TEST_F(Vrkasw, LobFilesAlternateBetweenDirectoriesAndAFullItemStartsANewFile)
{
    bounded([&] {
        std::string strA = dir("a"), strB = dir("b");
        Names files{"lob"}, paths{strA, strB};
        uint32_t ulRc = ~0u;
        Options o;
        o.iType = VRKASW_T_DECLARED_WRITE;
        o.ulFlags |= VRKASW_F_LLS | VRKASW_F_LOCKED_NAMING;
        o.llFileMaxSize = 25; // a small bound stands for the 2 GiB one
        vrkasw* pasw = make(o, files, paths.plist, &ulRc);
        vrkaswGate* pgate = vrkaswOpen(pasw, &ulRc);
        LobRun run = writeLobs(pgate,
                               {std::string(10, '1'), std::string(10, '2'), std::string(10, '3'), std::string(10, '4'),
                                std::string(10, '5')},
                               4);
        // Two values of 10 bytes fit into 25, and a third would reach 30, so it starts a new file.
        // The first file lies in a, the second in b under the same number, and the third in a
        // again with e002. A value is never split over two files.
        EXPECT_EQ(run.locations, (std::vector<std::string>{"lob.e001.0.10/", "lob.e001.10.10/", "lob.e001.0.10/",
                                                           "lob.e001.10.10/", "lob.e002.0.10/"}));
        EXPECT_EQ(vrkaswDestroy(pasw), 0u);
        EXPECT_EQ(readFile(strA + "lob.e001"), std::string(10, '1') + std::string(10, '2'));
        EXPECT_EQ(readFile(strB + "lob.e001"), std::string(10, '3') + std::string(10, '4'));
        EXPECT_EQ(readFile(strA + "lob.e002"), std::string(10, '5'));
    });
}

TEST_F(Vrkasw, PieceLongerThanTheDeclaredRestIsRefusedAndTheItemCanStillBeCompleted)
{
    bounded([&] {
        Names files{"lob"}, paths{strDir};
        uint32_t ulRc = ~0u;
        Options o;
        o.iType = VRKASW_T_DECLARED_WRITE;
        vrkasw* pasw = make(o, files, paths.plist, &ulRc);
        vrkaswGate* pgate = vrkaswOpen(pasw, &ulRc);
        char acLocation[VRKASW_NAME_SIZE + 48];
        uint32_t ulLen = 0;
        ASSERT_EQ(vrkaswDeclareWrite(pgate, 10, acLocation, &ulLen), 0u);
        EXPECT_EQ(vrkaswGateWrite(pgate, "0123", 4), 0u);
        // Four of the ten declared bytes are in, so six are open and a piece of seven is refused
        // whole. It changes nothing in the item: the six bytes that follow complete it.
        EXPECT_EQ(vrkaswGateWrite(pgate, "4567890", 7), VRKASW_RC_PIECE);
        EXPECT_EQ(vrkaswGateWrite(pgate, "456789", 6), 0u);
        EXPECT_EQ(vrkaswDestroy(pasw), 0u);
        EXPECT_EQ(readFile(strDir + "lob.e001"), "0123456789");
    });
}

TEST_F(Vrkasw, ItemLeftShortIsFilledSoThatLaterLocationsStayTrue)
{
    bounded([&] {
        Names files{"lob"}, paths{strDir};
        uint32_t ulRc = ~0u;
        Options o;
        o.iType = VRKASW_T_DECLARED_WRITE;
        o.ulFlags |= VRKASW_F_LLS;
        o.llFileMaxSize = 2147483647;
        vrkasw* pasw = make(o, files, paths.plist, &ulRc);
        vrkaswGate* pgate = vrkaswOpen(pasw, &ulRc);
        char acLocation[VRKASW_NAME_SIZE + 48];
        uint32_t ulLen = 0;
        ASSERT_EQ(vrkaswDeclareWrite(pgate, 10, acLocation, &ulLen), 0u);
        ASSERT_EQ(vrkaswGateWrite(pgate, "abcd", 4), 0u); // its producer gives up here
        // The next declaration closes the item left at 4 of 10 bytes by adding 6 zero bytes. The
        // offset of 10 for the new value had been settled by the first declaration, and a file
        // without the filling would make this and every later location point 6 bytes too far.
        ASSERT_EQ(vrkaswDeclareWrite(pgate, 5, acLocation, &ulLen), 0u);
        EXPECT_EQ(std::string(acLocation, ulLen), "lob.e001.10.5/");
        ASSERT_EQ(vrkaswGateWrite(pgate, "VWXYZ", 5), 0u);
        EXPECT_EQ(vrkaswDestroy(pasw), 0u);
        EXPECT_EQ(readFile(strDir + "lob.e001"), std::string("abcd") + std::string(6, '\0') + "VWXYZ");
    });
}

TEST_F(Vrkasw, TheThousandthLobValueOfOneNameAndDirectoryHasNoFile)
{
    bounded([&] {
        MsgsCapture capture;
        Names files{"lob"}, paths{strDir};
        uint32_t ulRc = ~0u;
        Options o;
        o.iType = VRKASW_T_DECLARED_WRITE;
        vrkasw* pasw = make(o, files, paths.plist, &ulRc);
        vrkaswGate* pgate = vrkaswOpen(pasw, &ulRc);
        std::vector<std::string> values(1000, "v");
        LobRun run = writeLobs(pgate, values, 1);
        // Index 998 is the 999th value and gets lob.e999, the last name there is. The value after
        // it has no name: its location is empty and its code says so, while the files before it
        // stay whole.
        EXPECT_EQ(run.results[998], 0);
        EXPECT_EQ(run.results[999], VRKASW_RC_NO_NAME);
        EXPECT_EQ(run.locations[999], "");
        EXPECT_EQ(vrkaswDestroy(pasw), 0u);
        EXPECT_EQ(readFile(strDir + "lob.e999"), "v");
        EXPECT_EQ(capture.text(), "VRKU392E UNABLE TO DETERMINE A NEW FILENAME FOR LOB DATA\n");
    });
}

// ---------------------------------------------------------------------------
// Failures.

TEST_F(Vrkasw, FileThatCannotBeCreatedFailsTheRunAndStopsTheGates)
{
    bounded([&] {
        MsgsCapture capture;
        Names files{"t.del"}, paths{strDir + "missing/"};
        uint32_t ulRc = ~0u;
        vrkasw* pasw = make(Options{}, files, paths.plist, &ulRc);
        vrkaswGate* pgate = vrkaswOpen(pasw, &ulRc);
        // 2000 records of 1000 bytes are more than seven buffers, and the writer of one gate has
        // two. The gate must therefore need a buffer back after the failure and learn of it there;
        // an endless wait would end in the time bound.
        std::string s(1000, 'r');
        int32_t iLast = 0;
        for (int i = 0; i < 2000 && iLast == 0; i++)
            iLast = vrkaswGateWrite(pgate, s.data(), 1000);
        EXPECT_EQ(iLast, VRKASW_RC_STOPPED);
        uint32_t ulDestroy = vrkaswDestroy(pasw);
        // The destruction returns the cause of the first failure with the system's error number in
        // it. Nothing was created, so no file is announced as finished.
        EXPECT_EQ(ulDestroy, TOOLS_RC_ERRNO | ENOENT);
        EXPECT_EQ(orcLevel(ulDestroy), 8);
        EXPECT_NE(capture.text().find("VRKU347E creat FAILURE ON FILE " + strDir + "missing/t.del"), std::string::npos)
            << capture.text();
        EXPECT_TRUE(reports.sorted().empty());
    });
}

TEST_F(Vrkasw, WriteOnAFullDeviceFailsTheRunWhenNoOtherPathCanTakeTheData)
{
    bounded([&] {
        MsgsCapture capture;
        // The output file is a link to a device that is always full.
        fs::create_symlink("/dev/full", strDir + "full");
        Names files{"full"}, paths{strDir};
        uint32_t ulRc = ~0u;
        Options o;
        vrkasw* pasw = make(o, files, paths.plist, &ulRc);
        vrkaswGate* pgate = vrkaswOpen(pasw, &ulRc);
        // The write itself succeeds because it only fills the buffer. An accepted record is thus
        // no proof that it reached the file; the code of the destruction is.
        ASSERT_EQ(vrkaswGateWrite(pgate, "lost\n", 5), 0u);
        uint32_t ulDestroy = vrkaswDestroy(pasw); // the only buffer is written at the close
        EXPECT_EQ(ulDestroy, TOOLS_RC_ERRNO | ENOSPC);
        EXPECT_EQ(orcLevel(ulDestroy), 8);
        EXPECT_NE(capture.text().find("VRKU347E write FAILURE ON FILE " + strDir + "full ("), std::string::npos)
            << capture.text();
    });
}

// A path that fails hands its buffers to another: no row is lost, and the
// run names the path once and ends with a warning. When every path fails the
// data is lost, and the warning of the first never hides the loss.
TEST_F(Vrkasw, WriteFailureOnOnePathIsTakenOverByTheOtherWithoutLoss)
{
    struct Case
    {
        const char* pzcName;
        bool boSecondFull;
        uint32_t ulDestroy;
    };
    const Case cases[] = {
        {"one path full", false, VRKASW_RC_MOVED},
        {"both paths full", true, TOOLS_RC_ERRNO | ENOSPC},
    };
    auto count = [](const std::string& str, const std::string& strWhat) {
        int n = 0;
        // Moves on by one character after each hit and counts every place where the text starts,
        // so that a message printed twice is told from one printed once.
        for (size_t ul = str.find(strWhat); ul != std::string::npos; ul = str.find(strWhat, ul + 1))
            n++;
        return n;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcName);
        bounded([&] {
            MsgsCapture capture;
            std::string strFull = dir(std::string(c.pzcName) + "/full"),
                        strGood = dir(std::string(c.pzcName) + "/good");
            fs::create_symlink("/dev/full", strFull + "full");
            if (c.boSecondFull)
                fs::create_symlink("/dev/full", strGood + "full");
            Names files{"full"}, paths{strFull, strGood};
            uint32_t ulRc = ~0u;
            Options o;
            o.ulFlags |= VRKASW_F_LOCKED_NAMING;
            vrkasw* pasw = make(o, files, paths.plist, &ulRc);
            vrkaswGate* pgate = vrkaswOpen(pasw, &ulRc);
            // Six full buffers of 2621 records, so that both paths get some in their round and the
            // failing one surely has data to hand over.
            constexpr int kRecords = 2621 * 6;
            for (int i = 0; i < kRecords; i++) {
                std::string s = record(0, i);
                uint32_t ulWrite = vrkaswGateWrite(pgate, s.data(), 100);
                // Stopping is only acceptable where no path is left that could take data. With one
                // good path a single refused record fails the test.
                if (ulWrite == VRKASW_RC_STOPPED && c.boSecondFull)
                    break;
                ASSERT_EQ(ulWrite, 0u);
            }
            EXPECT_EQ(vrkaswDestroy(pasw), c.ulDestroy);
            std::string strText = capture.text();
            EXPECT_EQ(count(strText, "VRKU347E write FAILURE ON FILE " + strFull + "full ("), 1) << strText;
            if (c.boSecondFull)
                return;
            std::vector<int> seqs = parseRecords(readFile(strGood + "full"))[0];
            // Buffers taken over from the failed path may land behind later ones, so the order in
            // the file is not promised here. After sorting, equality with the full range still
            // shows that each record came exactly once.
            std::sort(seqs.begin(), seqs.end());
            EXPECT_EQ(seqs, range(kRecords));
            EXPECT_EQ(count(strText, "VRKU347E"), 1) << strText;
        });
    }
}

// A write torn by a device that fills inside it leaves half a buffer in its
// file. Cut back, the file ends at its last whole record and the other path
// takes the buffer: a warning. Where the cut fails too, the file is lost: it
// is named, never announced, and the run fails, while every row still
// reaches the other path's file.
TEST_F(Vrkasw, TornWriteIsCutBackOrItsFileIsLostButNeverAnnounced)
{
    struct Case
    {
        const char* pzcName;
        bool boCutFails;
        uint32_t ulDestroy;
    };
    const Case cases[] = {
        {"cut back", false, VRKASW_RC_MOVED},
        {"cut fails", true, TOOLS_RC_ERRNO | ENOSPC},
    };
    // Whole records only, in 100-byte steps.
    auto whole = [](const std::string& strData) {
        // A valid file is a multiple of 100 bytes whose every step starts with the p of a record
        // and ends with its newline. A half buffer left by a torn write breaks the size or the
        // pattern.
        if (strData.size() % 100 != 0)
            return false;
        for (size_t ul = 0; ul < strData.size(); ul += 100)
            if (strData[ul] != 'p' || strData[ul + 99] != '\n')
                return false;
        return true;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcName);
        reports.list.clear();
        bounded([&] {
            MsgsCapture capture;
            std::string strA = dir(std::string(c.pzcName) + "/a"), strB = dir(std::string(c.pzcName) + "/b");
            Names files{"t.del"}, paths{strA, strB};
            uint32_t ulRc = ~0u;
            Options o;
            o.ulFlags |= VRKASW_F_LOCKED_NAMING;
            vrkasw* pasw = make(o, files, paths.plist, &ulRc);
            vrkaswGate* pgate = vrkaswOpen(pasw, &ulRc);
            constexpr int kRecords = 2621 * 6;
            // Armed once the writer exists and before the first record, so that the fault meets a
            // write of data. The last argument decides whether the cut that should repair the file
            // fails as well.
            failioArm(1, FAILIO_TORN, c.boCutFails);
            for (int i = 0; i < kRecords; i++) {
                std::string s = record(0, i);
                ASSERT_EQ(vrkaswGateWrite(pgate, s.data(), 100), 0u);
            }
            uint32_t ulDestroy = vrkaswDestroy(pasw);
            failioDisarm();
            // Proves that the fault really struck. Without it a run in which no write was torn
            // would pass the checks on the rows for the wrong reason.
            ASSERT_TRUE(failioHit());
            EXPECT_EQ(ulDestroy, c.ulDestroy);
            std::string strFailures = failioFailures();
            // Which of the two threads writes first depends on timing, so the name of the torn
            // file is read from the list of failures: the text of its first line behind the first
            // space.
            std::string strTorn = strFailures.substr(strFailures.find(' ') + 1);
            strTorn.resize(strTorn.find('\n'));
            ASSERT_TRUE(strTorn == strA + "t.del" || strTorn == strB + "t.del") << strFailures;
            std::string strText = capture.text();
            EXPECT_NE(strText.find("VRKU347E write FAILURE ON FILE " + strTorn + " (No space left on device)"),
                      std::string::npos)
                << strText;
            std::map<int, std::vector<int>> seqs;
            std::vector<Report> expected;
            for (const std::string& str : {strA + "t.del", strB + "t.del"}) {
                std::string strData = readFile(str);
                // The lost file keeps its fragment, and its rows are not counted; that the rows of
                // the other file alone give the full range shows that all buffers were moved, also
                // those written before the fault.
                if (str == strTorn && c.boCutFails) {
                    EXPECT_FALSE(whole(strData)) << "the fragment stays";
                    continue;
                }
                EXPECT_TRUE(whole(strData)) << str;
                std::vector<int> v = parseRecords(strData)[0];
                seqs[0].insert(seqs[0].end(), v.begin(), v.end());
                // The row count is taken from the records found in the file, since the split
                // between the two paths varies from run to run. The report must agree with the
                // content.
                expected.push_back({str, static_cast<int64_t>(v.size()), true});
            }
            std::sort(seqs[0].begin(), seqs[0].end());
            EXPECT_EQ(seqs[0], range(kRecords));
            EXPECT_EQ(reports.sorted(), expected);
            EXPECT_EQ(strText.find("VRKU347E ftruncate FAILURE ON FILE " + strTorn + " (Input/output error)") !=
                          std::string::npos,
                      c.boCutFails)
                << strText;
        });
    }
}

// The failure comes last, while the writer is destroyed: the second path is a
// pipe whose reader stops reading and then goes away. The first path, which
// had nothing to write, must still be there to take the buffer, in process
// memory and in shared memory alike.
TEST_F(Vrkasw, WriteFailureDuringDestroyIsTakenOverByAPathThatHadNothingToWrite)
{
    for (uint32_t ulShared : {0u, VRKASW_F_SHARED}) {
        SCOPED_TRACE(ulShared != 0 ? "shared" : "in process");
        reports.list.clear();
        bounded([&] {
            std::string strSub = ulShared != 0 ? "shared/" : "private/";
            std::string strGood = dir(strSub + "good"), strPipe = dir(strSub + "pipe");
            ASSERT_EQ(mkfifo((strPipe + "t.del").c_str(), 0600), 0);
            // Opening the reading end without blocking works before any writer is there, and with
            // a reader in place the writer's own open of the pipe does not wait.
            int iRead = open((strPipe + "t.del").c_str(), O_RDONLY | O_NONBLOCK);
            ASSERT_GE(iRead, 0);
            // The pipe's thread is in its write once the pipe is full: of one
            // page, which a buffer passes whatever the system's default. Set
            // before anything is written, which a smaller size would refuse.
            int iPipeSize = fcntl(iRead, F_SETPIPE_SZ, 4096);
            ASSERT_GT(iPipeSize, 0);
            const std::string strStop = strDir + strSub + "stop";
            ASSERT_EQ(mkfifo((strStop + ".go").c_str(), 0600), 0);
            // Names the point at which the writer stops for the test. The writer shows by a file
            // ending in .reached that it is there, and a byte into the pipe ending in .go lets it
            // continue. Both variable and pipe must exist before the writer does.
            setenv("ZAL_TEST_STOP", ("writer drain=" + strStop).c_str(), 1);
            // With the signal ignored, the write into a pipe without a reader returns EPIPE
            // instead of ending the test program. The old action is put back at the end of the
            // round.
            sighandler_t pipeBefore = signal(SIGPIPE, SIG_IGN);

            Names files{"t.del"}, paths{strGood, strPipe};
            uint32_t ulRc = ~0u;
            Options o;
            o.ulFlags |= VRKASW_F_LOCKED_NAMING | ulShared;
            vrkasw* pasw = make(o, files, paths.plist, &ulRc);
            ASSERT_EQ(ulRc, 0u);
            // The first buffer, of the good path, goes back empty; the
            // second, of the pipe's path, takes every record.
            vrkaswGate* pgate = vrkaswOpen(pasw, &ulRc);
            unsigned char* pcRoom = nullptr;
            // Taking room makes the gate hold the first buffer, and closing without a commit gives
            // it back empty. The next open then starts with the second one.
            ASSERT_EQ(vrkaswGateRoom(pgate, 100, &pcRoom), 0u);
            ASSERT_EQ(vrkaswGateClose(pgate), 0u);
            pgate = vrkaswOpen(pasw, &ulRc);
            // 2000 records of 100 bytes are 200000, less than one buffer, so all of them stay in
            // the single buffer that belongs to the pipe's path.
            constexpr int kRecords = 2000;
            for (int i = 0; i < kRecords; i++) {
                std::string s = record(0, i);
                ASSERT_EQ(vrkaswGateWrite(pgate, s.data(), 100), 0u);
            }
            ASSERT_EQ(pgate->bufferCurrent->pwriter, pasw->apWriter[1]);
            ASSERT_EQ(vrkaswGateClose(pgate), 0u);
            // The pipe's thread is inside its write once the pipe is full, and it cannot leave
            // because nothing reads. Only now is the failure sure to come after the destruction
            // has begun.
            EXPECT_TRUE(eventually(
                [&] {
                    int iQueued = 0;
                    return ioctl(iRead, FIONREAD, &iQueued) == 0 && iQueued >= iPipeSize;
                },
                10000));

            // The destruction runs beside the test, since it cannot end before the pipe breaks,
            // and breaking the pipe is the test's next step.
            std::future<uint32_t> destroyed = std::async(std::launch::async, [&] { return vrkaswDestroy(pasw); });
            // The good path's thread has ended, or the destruction waits for
            // the buffer still being written: the failure may come now.
            EXPECT_TRUE(
                eventually([&] { return !reports.sorted().empty() || fs::exists(strStop + ".reached"); }, 10000));
            // With the last reader gone, the waiting write fails with EPIPE and the buffer has to
            // find another path.
            close(iRead);
            if (fs::exists(strStop + ".reached")) {
                // Opened without blocking, so that the test does not hang here should the writer
                // no longer be listening; the check on the written byte then fails instead.
                int iGo = open((strStop + ".go").c_str(), O_WRONLY | O_NONBLOCK);
                EXPECT_EQ(write(iGo, "g", 1), 1);
                close(iGo);
            }
            // No row is lost, but the pipe took part of the buffer, which
            // no cut takes back: its file fails and is never announced.
            EXPECT_EQ(destroyed.get(), TOOLS_RC_ERRNO | EPIPE);
            signal(SIGPIPE, pipeBefore);
            unsetenv("ZAL_TEST_STOP");

            // The whole buffer is in the good file, from its first record on, although a part of
            // it had already gone into the pipe.
            EXPECT_EQ(parseRecords(readFile(strGood + "t.del"))[0], range(kRecords));
            std::vector<Report> expected = {{strGood + "t.del", kRecords, true}};
            EXPECT_EQ(reports.sorted(), expected);
        });
    }
}

TEST_F(Vrkasw, LobWriteOnAFullDeviceFailsTheRunAndRefusesTheGatesNextPieces)
{
    bounded([&] {
        MsgsCapture capture;
        // The link has the name of the first LOB file, so the writer opens the full device in its
        // place.
        fs::create_symlink("/dev/full", strDir + "full.e001");
        Names files{"full"}, paths{strDir};
        uint32_t ulRc = ~0u;
        Options o;
        o.iType = VRKASW_T_DECLARED_WRITE;
        vrkasw* pasw = make(o, files, paths.plist, &ulRc);
        vrkaswGate* pgate = vrkaswOpen(pasw, &ulRc);
        std::string big(600000, 'L');
        LobRun run = writeLobs(pgate, {big}, 300000);
        // The first full buffer may fail before the last piece comes.
        EXPECT_TRUE(run.results[0] == 0 || run.results[0] == VRKASW_RC_STOPPED) << run.results[0];
        // The flag is set by a writer thread while the test looks at it, hence the atomic read and
        // the waiting: the failure comes some time after the piece was accepted.
        bool boStopped = eventually([&] { return __atomic_load_n(&pgate->boStopped, __ATOMIC_RELAXED) != 0; }, 10000);
        EXPECT_TRUE(boStopped);
        char acLocation[VRKASW_NAME_SIZE + 48];
        uint32_t ulLen = 0;
        // A stopped gate refuses also a new value, not only the rest of the failed one, so a
        // producer learns of the failure at its next step.
        EXPECT_EQ(vrkaswDeclareWrite(pgate, 1, acLocation, &ulLen), VRKASW_RC_STOPPED);
        uint32_t ulDestroy = vrkaswDestroy(pasw);
        EXPECT_EQ(ulDestroy, TOOLS_RC_ERRNO | ENOSPC);
        EXPECT_NE(capture.text().find("VRKU347E write FAILURE ON FILE " + strDir + "full.e001"), std::string::npos);
    });
}

TEST_F(Vrkasw, LobFileThatCannotBeCreatedFailsTheRunAndRefusesTheRestOfTheGate)
{
    bounded([&] {
        MsgsCapture capture;
        Names files{"lob"}, paths{strDir + "missing/"};
        uint32_t ulRc = ~0u;
        Options o;
        o.iType = VRKASW_T_DECLARED_WRITE;
        vrkasw* pasw = make(o, files, paths.plist, &ulRc);
        vrkaswGate* pgate = vrkaswOpen(pasw, &ulRc);
        std::string big(600000, 'M');
        writeLobs(pgate, {big}, 300000);
        EXPECT_TRUE(eventually([&] { return __atomic_load_n(&pgate->boStopped, __ATOMIC_RELAXED) != 0; }, 10000));
        char acLocation[VRKASW_NAME_SIZE + 48];
        // Preset to a value other than 0, so that the 0 expected after the refusal must have been
        // set by the call. A caller can then write the location without looking at the code first.
        uint32_t ulLen = 7;
        EXPECT_EQ(vrkaswDeclareWrite(pgate, 1, acLocation, &ulLen), VRKASW_RC_STOPPED);
        EXPECT_EQ(ulLen, 0u);
        uint32_t ulDestroy = vrkaswDestroy(pasw);
        EXPECT_EQ(ulDestroy, TOOLS_RC_ERRNO | ENOENT);
        EXPECT_EQ(orcLevel(ulDestroy), 8);
        EXPECT_NE(capture.text().find("VRKU347E creat FAILURE ON FILE " + strDir + "missing/lob.e001"),
                  std::string::npos);
    });
}

// ---------------------------------------------------------------------------
// Shared writers and forked producers.

// The System V objects of a shared writer: its segments, its lock and the
// sets of its pthreadsems.
std::set<SysvObject> writerObjects(vrkasw* pasw)
{
    // The set holds pairs of kind and id, because a segment and a semaphore set may have the same
    // number.
    std::set<SysvObject> objects{{"shm", pasw->iShmId}, {"sem", pasw->iSemId}, {"sem", pasw->threadSemFree.iSemId}};
    for (int i = 0; i < pasw->iNbWriter; i++)
        objects.insert({"sem", pasw->apWriter[i]->threadSemAction.iSemId});
    // There is a dictionary only where buffers have segments of their own; its keys are the ids of
    // these segments. Everything has to be read before the writer is destroyed, as its record goes
    // with it.
    if (pasw->pdictShm != nullptr) {
        odictCursor cursor;
        odictCursorInit(&cursor, pasw->pdictShm);
        uintptr_t ulKey, ulValue;
        while (odictCursorGet(&cursor, &ulKey, &ulValue)) {
            objects.insert({"shm", static_cast<int>(ulKey)});
            odictCursorNext(&cursor);
        }
        odictCursorDestroy(&cursor);
    }
    return objects;
}

// How many of the objects the machine has.
size_t countExisting(const std::set<SysvObject>& objects)
{
    // One look at the machine's objects for all comparisons. The result equals the size of the set
    // while the writer lives and must be 0 after its destruction.
    std::set<SysvObject> all = sysvObjects();
    size_t n = 0;
    for (const SysvObject& o : objects)
        n += all.count(o);
    return n;
}

struct ProducerArg
{
    // The argument of a forked producer. The writer's address is the same in the child, which uses
    // the copy of it that the fork left.
    vrkasw* pasw;
    int iProducer;
    int iRecords;
    bool boDie; // ends on SIGKILL after its records, its gate still open
};

int producerProc(void* pv)
{
    // The child reports through its exit status: 0 when all records were taken, 1 without a gate,
    // 2 when a write was refused, as by a row cap.
    auto* parg = static_cast<ProducerArg*>(pv);
    uint32_t ulRc = 0;
    vrkaswGate* pgate = vrkaswOpen(parg->pasw, &ulRc);
    if (pgate == nullptr)
        return 1;
    // No allocation in the child: a lock of the test build's allocator may
    // have been held by another thread of the parent at the fork.
    char acRecord[60];
    std::memset(acRecord, '.', sizeof(acRecord));
    acRecord[59] = '\n';
    for (int i = 0; i < parg->iRecords; i++) {
        char acHead[24];
        int iLen = snprintf(acHead, sizeof(acHead), "p%02d s%08d ", parg->iProducer, i);
        // The head's 14 characters overwrite the start of the record without a closing zero, so
        // the dots and the newline placed before the loop stay as they are. Every record is 60
        // bytes long.
        std::memcpy(acRecord, acHead, static_cast<size_t>(iLen));
        if (vrkaswGateWrite(pgate, acRecord, sizeof(acRecord)) != 0)
            return 2;
    }
    if (parg->boDie)
        raise(SIGKILL);
    return 0; // the gate stays open: Destroy closes it
}

TEST_F(Vrkasw, SharedWriterTakesRecordsOfForkedProducersAndLeavesNoSystemVObject)
{
    // The cases differ in how the buffers are placed and in how a producer ends. With all in one
    // segment there is 1; with a segment for each of the 4 buffers there are 5.
    struct Case
    {
        int64_t llShmMaxSize;
        bool boDie;
        size_t ulSegments; // shared-memory segments while the writer lives
    };
    // Buffers: 2 x 2 gates; a limit below one buffer record gives one segment each.
    const Case cases[] = {{0, false, 1}, {4096, false, 5}, {0, true, 1}};
    bounded([&] {
        int iCase = 0;
        for (const Case& c : cases) {
            std::string strOut = dir("s" + std::to_string(iCase++));
            Names files{"t.del"}, paths{strOut};
            uint32_t ulRc = ~0u;
            Options o;
            o.iNbGate = 2;
            o.ulFlags |= VRKASW_F_SHARED;
            o.llShmMaxSize = c.llShmMaxSize;
            vrkasw* pasw = make(o, files, paths.plist, &ulRc);
            ASSERT_NE(pasw, nullptr);
            ASSERT_EQ(ulRc, 0u);
            std::set<SysvObject> objects = writerObjects(pasw);
            // Three semaphore sets are added to the segments: the writer's lock, the wait for free
            // buffers and the queue of the single writer thread.
            EXPECT_EQ(objects.size(), c.ulSegments + 3); // and the lock, the pool and the queue
            EXPECT_EQ(countExisting(objects), objects.size());
            ProducerArg args[2] = {{pasw, 0, 10000, false}, {pasw, 1, 10000, c.boDie}};
            ChildGuard producers[2];
            for (int p = 0; p < 2; p++)
                producers[p].pid = oforkFork(producerProc, &args[p]);
            for (int p = 0; p < 2; p++) {
                int iStatus = 0;
                ASSERT_TRUE(producers[p].wait(&iStatus, kTimeoutMs * 5)) << "case " << iCase << " producer " << p;
                if (args[p].boDie)
                    EXPECT_TRUE(WIFSIGNALED(iStatus));
                else
                    EXPECT_EQ(iStatus, 0);
            }
            // The destruction closes the gates that the children left open, also the one of the
            // killed child. Its last, partly filled buffer lies in shared memory and outlives it,
            // so all 10000 of its records are expected in the file.
            EXPECT_EQ(vrkaswDestroy(pasw), 0u);
            auto seqs = parseRecords(readFile(strOut + "t.del"));
            EXPECT_EQ(seqs[0], range(10000));
            EXPECT_EQ(seqs[1], range(10000));
            EXPECT_EQ(countExisting(objects), 0u);
        }
    });
}

TEST_F(Vrkasw, SharedRowCapHoldsAcrossProducerProcessesAndLeavesNoSystemVObject)
{
    bounded([&] {
        Names files{"t.del"}, paths{strDir};
        uint32_t ulRc = ~0u;
        Options o;
        o.iType = VRKASW_T_ASYNC_LIMITED_WRITE;
        o.iNbGate = 2;
        // The two children offer 20000 records together, so the cap is reached while at least one
        // of them is still writing. Which one is refused is a matter of timing.
        o.llMaxRows = 15000;
        o.ulFlags |= VRKASW_F_SHARED;
        vrkasw* pasw = make(o, files, paths.plist, &ulRc);
        ASSERT_NE(pasw, nullptr);
        std::set<SysvObject> objects = writerObjects(pasw);
        EXPECT_EQ(objects.size(), 4u);
        EXPECT_EQ(countExisting(objects), 4u);
        ProducerArg args[2] = {{pasw, 0, 10000, false}, {pasw, 1, 10000, false}};
        ChildGuard producers[2];
        for (int p = 0; p < 2; p++)
            producers[p].pid = oforkFork(producerProc, &args[p]);
        int iFailed = 0;
        for (int p = 0; p < 2; p++) {
            int iStatus = 0;
            ASSERT_TRUE(producers[p].wait(&iStatus, kTimeoutMs / 2));
            iFailed += iStatus != 0;
        }
        EXPECT_GE(iFailed, 1); // the cap refused one of them before its end
        EXPECT_EQ(vrkaswDestroy(pasw), 0u);
        // 15000 records of 60 bytes: the cap holds exactly over two processes, which it can only
        // do if the count lies in shared memory and is changed under the lock.
        EXPECT_EQ(readFile(strDir + "t.del").size(), 15000u * 60);
        EXPECT_EQ(countExisting(objects), 0u);
    });
}

} // namespace

namespace {

int lockAndDieProc(void* pv)
{
    // Takes the writer's lock and is killed while holding it, so no code of the child gets a
    // chance to release it.
    EXPECT_EQ(_vrkaswLock(static_cast<vrkasw*>(pv)), 0u);
    raise(SIGKILL);
    return 0;
}

TEST_F(Vrkasw, SharedWriterLockIsGivenBackWhenItsHolderDies)
{
    bounded([&] {
        Names files{"t.del"}, paths{strDir};
        uint32_t ulRc = ~0u;
        Options o;
        o.ulFlags |= VRKASW_F_SHARED;
        vrkasw* pasw = make(o, files, paths.plist, &ulRc);
        ASSERT_NE(pasw, nullptr);
        pid_t pid = oforkFork(lockAndDieProc, pasw);
        int iStatus = 0;
        ASSERT_TRUE(waitChild(pid, &iStatus, kTimeoutMs / 2));
        // The child must have ended by the signal. A normal end would mean that it never reached
        // the state this test is about.
        EXPECT_TRUE(WIFSIGNALED(iStatus));
        // Without the lock back this open, and every later one, would wait forever.
        vrkaswGate* pgate = vrkaswOpen(pasw, &ulRc);
        EXPECT_NE(pgate, nullptr);
        EXPECT_EQ(vrkaswDestroy(pasw), 0u);
    });
}

// Memory running out at any allocation of a writer's set-up (its record, its
// buffers, its writers and their threads, a gate) ends in a message and a
// code, or in a writer as whole as one made with memory to spare; never a
// crash or a leak.
TEST_F(Vrkasw, EveryFailedAllocationOfTheSetUpEndsWithAMessageAndACode)
{
    struct Case
    {
        int32_t iType;
        uint32_t ulFlags;
        int32_t iNbGate;
    };
    const Case cases[] = {
        {VRKASW_T_ASYNC_WRITE, VRKASW_F_CREATE, 2},
        {VRKASW_T_ASYNC_LIMITED_WRITE, VRKASW_F_CREATE, 1},
        {VRKASW_T_DECLARED_WRITE, VRKASW_F_CREATE, 2},
    };
    bounded([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.iType);
            auto run = [&] {
                // Allocations of the test's own objects are kept out of the count; only those
                // between the resume and the disarm, which are the writer's, are made to fail.
                failallocSuspend();
                Names files{"tab.del"}, paths{strDir};
                Options o;
                o.iType = c.iType;
                o.ulFlags = c.ulFlags;
                o.iNbGate = c.iNbGate;
                o.llMaxRows = c.iType == VRKASW_T_ASYNC_LIMITED_WRITE ? 10 : 0;
                PrintCapture capture;
                failallocResume();
                uint32_t ulRc = 0;
                vrkasw* pasw = make(o, files, paths.plist, &ulRc);
                // The gate is opened inside the counted part, so a failure there is covered as
                // well. It is skipped when the writer is missing or came with a code.
                vrkaswGate* pgate = pasw != nullptr && ulRc == 0 ? vrkaswOpen(pasw, &ulRc) : nullptr;
                failallocDisarm();
                FailallocRun result;
                // A null writer with code 0 would be a failure nobody is told of. It is turned
                // into code 1, which the sweep can then match with a missing message.
                result.ulRc = pasw == nullptr && ulRc == 0 ? 1u : ulRc;
                result.strMessages = failallocMessages(capture.text());
                // Describes the shape of the writer: buffer size, number of free buffers, gate
                // opened or not. A writer that comes out with fewer buffers after a failed
                // allocation differs from a whole one in this text.
                if (pasw != nullptr)
                    result.strResult = std::to_string(pasw->ulBufferSize) + " " +
                                       std::to_string(pasw->chaineFreeBuffer.iItemCount) + " " +
                                       std::to_string(pgate != nullptr);
                if (pgate != nullptr) {
                    // Closing and destroying run with memory to spare and must succeed for
                    // whatever the set-up left, since they release it.
                    EXPECT_EQ(vrkaswGateClose(pgate), 0u);
                }
                if (pasw != nullptr) {
                    EXPECT_EQ(vrkaswDestroy(pasw), 0u);
                }
                return result;
            };
            // Repeats the run with failures at one allocation after another. A result above 0 is
            // asked for, so that a sweep in which nothing failed does not pass.
            EXPECT_GT(failallocSweep(run, 400), 0);
        }
    });
}

} // namespace

namespace {

// ---------------------------------------------------------------------------
// Sizes, caps and appending.

TEST_F(Vrkasw, FilesSplitAndCapsStopAtTheSizesTheLimitsGive)
{
    // 100-byte records: 2621 fill a 262144-byte buffer to 262100 bytes.
    struct File
    {
        const char* pzcName;
        size_t ulSize;
        int64_t llRows;
    };
    struct Case
    {
        const char* pzcName;
        int32_t iType;
        int64_t llFileMaxSize;
        int64_t llMaxRows;
        int64_t llSizeLimit;
        int iRecords;
        int iAccepted;
        std::vector<File> files;
    };
    const int32_t L = VRKASW_T_ASYNC_LIMITED_WRITE;
    // Traced for the first case: two buffers of 2621 fill tab.del with 5242 rows, the cap of 7000
    // leaves 1758 for tab.e001, and 100 of the 7100 records are refused. In the second, 5243 is
    // two full buffers and one record, so three files. The size limit of 300000 ends the file
    // after 3000 records, below its maximum.
    const Case cases[] = {
        {"MAXROWS across a file switch",
         L,
         600000,
         7000,
         0,
         7100,
         7000,
         {{"tab.del", 524200, 5242}, {"tab.e001", 175800, 1758}}},
        {"FILEMAXSIZE below a buffer: a buffer per file",
         L,
         100,
         5243,
         0,
         6000,
         5243,
         {{"tab.del", 262100, 2621}, {"tab.e001", 262100, 2621}, {"tab.e002", 100, 1}}},
        {"SIZELIMIT below FILEMAXSIZE: one file, ending at the cap",
         L,
         1000000,
         0,
         300000,
         4000,
         3000,
         {{"tab.del", 300000, 3000}}},
        {"MAXROWS 0 is no cap", L, 600000, 0, 0, 5243, 5243, {{"tab.del", 524300, 5243}}},
        {"no cap at all",
         VRKASW_T_ASYNC_WRITE,
         262100,
         0,
         0,
         5243,
         5243,
         {{"tab.del", 262100, 2621}, {"tab.e001", 262100, 2621}, {"tab.e002", 100, 1}}},
    };
    bounded([&] {
        int iCase = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.pzcName);
            std::string strOut = dir("c" + std::to_string(iCase++));
            Names files{"tab.del"}, paths{strOut};
            Reports caseReports;
            uint32_t ulRc = ~0u;
            Options o;
            o.iType = c.iType;
            o.llFileMaxSize = c.llFileMaxSize;
            o.llMaxRows = c.llMaxRows;
            o.llSizeLimit = c.llSizeLimit;
            // Created without the fixture's helper because each case collects into a Reports
            // object of its own.
            vrkasw* pasw =
                vrkaswCreate(o.iType, 1, 0, o.llFileMaxSize, o.llSizeLimit, o.llMaxRows, o.ulFlags, files.plist,
                             paths.plist, -1, endingProc, 0, &caseReports, kTask, nullptr, nullptr, &ulRc);
            ASSERT_NE(pasw, nullptr);
            vrkaswGate* pgate = vrkaswOpen(pasw, &ulRc);
            std::string strAll;
            int iAccepted = 0;
            for (int i = 0; i < c.iRecords; i++) {
                std::string s = record(0, i);
                uint32_t ulWrite = vrkaswGateWrite(pgate, s.data(), 100);
                if (ulWrite == 0) {
                    strAll += s;
                    iAccepted++;
                } else {
                    // A refusal is allowed for a cap only; any other code would mean that the
                    // writer failed. Refused records are left out of the expected content.
                    EXPECT_EQ(ulWrite, VRKASW_RC_LIMIT);
                }
            }
            EXPECT_EQ(vrkaswDestroy(pasw), 0u);
            EXPECT_EQ(iAccepted, c.iAccepted);
            std::string strFiles;
            std::vector<Report> expected;
            for (const File& f : c.files) {
                std::string strData = readFile(strOut + f.pzcName);
                EXPECT_EQ(strData.size(), f.ulSize) << f.pzcName;
                strFiles += strData;
                expected.push_back({strOut + f.pzcName, f.llRows, true});
            }
            EXPECT_EQ(strFiles, strAll);
            EXPECT_EQ(caseReports.sorted(), expected);
            // The directory must hold just the files listed. An empty piece opened at a switch
            // that no buffer followed would be found here.
            EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(strOut), fs::directory_iterator())),
                      c.files.size());
        }
    });
}

TEST_F(Vrkasw, AppendingTwiceKeepsEveryFileOfTheFirstRun)
{
    // Five buffers a run, two to a file of at most 600000 bytes, each file
    // starting with the header: the second run fills the first run's last
    // file up, without a header in its middle, then goes on in new files.
    constexpr int kRecords = 2621 * 5;
    // One whole run. The second one starts from the files alone, since nothing in memory passes
    // from one writer to the next. The header is owned by the writer, so a new one is made for
    // each run.
    auto run = [&](int iRun, uint32_t ulMode, Reports* preports) {
        Names files{"tab.del"}, paths{strDir};
        ochar* pcharHeader = ocharCreateFromFixed("H\n", 2, 850);
        uint32_t ulRc = ~0u;
        vrkasw* pasw =
            vrkaswCreate(VRKASW_T_ASYNC_WRITE, 1, 0, 600000, 0, 0, ulMode | VRKASW_F_HEADER_ALL | VRKASW_F_OWN_HEADER,
                         files.plist, paths.plist, -1, endingProc, 0, preports, kTask, pcharHeader, nullptr, &ulRc);
        ASSERT_NE(pasw, nullptr);
        vrkaswGate* pgate = vrkaswOpen(pasw, &ulRc);
        for (int i = 0; i < kRecords; i++) {
            std::string s = record(iRun, i);
            ASSERT_EQ(vrkaswGateWrite(pgate, s.data(), 100), 0u);
        }
        EXPECT_EQ(vrkaswDestroy(pasw), 0u);
    };
    // Builds the expected text of a range of records, iTo excluded, to compare contents byte by
    // byte.
    auto records = [](int iRun, int iFrom, int iTo) {
        std::string s;
        for (int i = iFrom; i < iTo; i++)
            s += record(iRun, i);
        return s;
    };
    bounded([&] {
        Reports first, second;
        run(1, VRKASW_F_CREATE, &first);
        run(2, VRKASW_F_APPEND, &second);
        EXPECT_EQ(readFile(strDir + "tab.del"), "H\n" + records(1, 0, 5242));
        EXPECT_EQ(readFile(strDir + "tab.e001"), "H\n" + records(1, 5242, 10484));
        // The first run left one buffer in its third file, 2 + 262100 bytes. Another one makes
        // 524202, still below 600000, so the second run's first buffer goes there, and its other
        // four fill two new files.
        EXPECT_EQ(readFile(strDir + "tab.e002"), "H\n" + records(1, 10484, 13105) + records(2, 0, 2621));
        EXPECT_EQ(readFile(strDir + "tab.e003"), "H\n" + records(2, 2621, 7863));
        EXPECT_EQ(readFile(strDir + "tab.e004"), "H\n" + records(2, 7863, 13105));
        EXPECT_FALSE(fs::exists(strDir + "tab.e005"));
        // The full files of the first run are passed over, unreported.
        EXPECT_EQ(second.sorted(), (std::vector<Report>{{strDir + "tab.e002", 2621, true},
                                                        {strDir + "tab.e003", 5242, true},
                                                        {strDir + "tab.e004", 5242, true}}));
    });
}

TEST_F(Vrkasw, LobFileIsCreatedOnceAndAppendedAfterAFlush)
{
    bounded([&] {
        Names files{"lob"}, paths{strDir};
        uint32_t ulRc = ~0u;
        Options o;
        o.iType = VRKASW_T_DECLARED_WRITE;
        vrkasw* pasw = make(o, files, paths.plist, &ulRc);
        vrkaswGate* pgate = vrkaswOpen(pasw, &ulRc);
        std::string strValue;
        for (int i = 0; i < 600000; i++)
            strValue += static_cast<char>('a' + i % 26);
        char acLocation[VRKASW_NAME_SIZE + 48];
        uint32_t ulLen = 0;
        ASSERT_EQ(vrkaswDeclareWrite(pgate, 600000, acLocation, &ulLen), 0u);
        // The first half fills one buffer of 262144 bytes and leaves 37856 in the next. The flush
        // has to put these out before the second half, in the middle of an item that is still
        // open.
        ASSERT_EQ(vrkaswGateWrite(pgate, strValue.data(), 300000), 0u);
        // The flush hands the partial buffer over and closes the file after it.
        ASSERT_EQ(pasw->funcFlush(pgate), 0);
        // The file was closed by the flush, so writing goes on with a second opening. Creating the
        // file again at this point would lose the first 300000 bytes.
        ASSERT_EQ(vrkaswGateWrite(pgate, strValue.data() + 300000, 300000), 0u);
        ASSERT_EQ(vrkaswGateClose(pgate), 0u);
        EXPECT_EQ(vrkaswDestroy(pasw), 0u);
        EXPECT_EQ(readFile(strDir + "lob.e001"), strValue);
    });
}

// ---------------------------------------------------------------------------
// Faults.

TEST_F(Vrkasw, FileSizeLimitInTheMiddleOfABufferFailsTheWorkerAtItsLastWholeRecord)
{
    // A forked worker under a file-size limit of 300000 bytes: the first
    // buffer (262100 bytes) fits, the second stops in its middle.
    std::string strNotes = strDir + "notes";
    // In a child, because a lowered hard limit cannot be raised again by an ordinary process and
    // would hold for all later tests. The outcome comes back through the notes file and the exit
    // status.
    pid_t pid = forkRun([&] {
        EXPECT_EQ(othreadInitPermissions(), 0); // as the fork routine does
        struct rlimit limit = {300000, 300000};
        setrlimit(RLIMIT_FSIZE, &limit);
        MsgsCapture capture;
        Names files{"t.del"}, paths{strDir};
        uint32_t ulRc = ~0u;
        vrkasw* pasw = make(Options{}, files, paths.plist, &ulRc);
        if (pasw == nullptr)
            return 99;
        vrkaswGate* pgate = vrkaswOpen(pasw, &ulRc);
        uint32_t ulWrite = 0;
        // Goes on until the writer refuses, or for three buffers at most. Whether a write sees the
        // failure depends on timing, so nothing is asked of ulWrite.
        for (int i = 0; i < 2621 * 3 && ulWrite == 0; i++) {
            std::string s = record(0, i);
            ulWrite = vrkaswGateWrite(pgate, s.data(), 100);
        }
        uint32_t ulDestroy = vrkaswDestroy(pasw);
        // Code in hexadecimal on the first line, then the messages, then the number of reports.
        // The parent reads them in the same order.
        std::ofstream(strNotes) << std::hex << ulDestroy << "\n" << capture.text() << "reports " << reports.list.size();
        return oforkExitStatus(ulDestroy);
    });
    int iStatus = 0;
    ASSERT_TRUE(waitChild(pid, &iStatus, kTimeoutMs));
    // By default the signal for a passed file-size limit ends a process. A normal exit therefore
    // shows that the writer turned it into the error EFBIG.
    ASSERT_TRUE(WIFEXITED(iStatus)) << "ended on a signal: " << iStatus;
    EXPECT_NE(WEXITSTATUS(iStatus), 0);
    std::istringstream notes(readFile(strNotes));
    uint32_t ulDestroy = 0;
    notes >> std::hex >> ulDestroy;
    EXPECT_EQ(ulDestroy, TOOLS_RC_ERRNO | EFBIG);
    std::string strRest((std::istreambuf_iterator<char>(notes)), std::istreambuf_iterator<char>());
    EXPECT_NE(strRest.find("VRKU347E write FAILURE ON FILE " + strDir + "t.del (File too large)\n"), std::string::npos)
        << strRest;
    // The file was failed: it is not reported as written.
    EXPECT_NE(strRest.find("reports 0"), std::string::npos) << strRest;
    std::string strData = readFile(strDir + "t.del");
    // The limit would let 37900 bytes of the second buffer in, and its last record would be cut.
    // The file is taken back to the end of the first buffer, 262100 bytes, so it holds whole
    // records only.
    EXPECT_EQ(strData.size(), 262100u);
    EXPECT_EQ(parseRecords(strData)[0], range(2621));
}

TEST_F(Vrkasw, HeaderThatCannotBeWrittenFailsTheWriter)
{
    bounded([&] {
        MsgsCapture capture;
        fs::create_symlink("/dev/full", strDir + "full");
        Names files{"full"}, paths{strDir};
        ochar* pcharHeader = ocharCreateFromFixed("HEAD\n", 5, 850);
        uint32_t ulRc = ~0u;
        Options o;
        // The header is the first thing written to the file, so the full device refuses it before
        // any row. The run must fail as for a row, and the file must not be announced.
        o.ulFlags |= VRKASW_F_HEADER_ALL | VRKASW_F_OWN_HEADER;
        o.pcharHeader = pcharHeader;
        vrkasw* pasw = make(o, files, paths.plist, &ulRc);
        vrkaswGate* pgate = vrkaswOpen(pasw, &ulRc);
        ASSERT_EQ(vrkaswGateWrite(pgate, "row\n", 4), 0u);
        uint32_t ulDestroy = vrkaswDestroy(pasw);
        EXPECT_EQ(ulDestroy, TOOLS_RC_ERRNO | ENOSPC);
        EXPECT_NE(capture.text().find("VRKU347E write FAILURE ON FILE " + strDir + "full (No space left on device)\n"),
                  std::string::npos)
            << capture.text();
        EXPECT_TRUE(reports.sorted().empty());
    });
}

TEST_F(Vrkasw, HeaderThatDoesNotReachStandardOutputRefusesTheGate)
{
    bounded([&] {
        MsgsCapture capture;
        Names files{"stdout"};
        // On standard output the header passes through a gate's buffer like a record. 300000 bytes
        // do not fit into 262144, so the open that should write it fails.
        std::string strHeader(300000, 'h'); // larger than a buffer
        ochar* pcharHeader = ocharCreateFromFixed(strHeader.data(), static_cast<int>(strHeader.size()), 850);
        std::string strOut = withStdout(strDir + "out", [&] {
            uint32_t ulRc = ~0u;
            Options o;
            o.iNbGate = 2;
            o.ulFlags = VRKASW_F_STDOUT | VRKASW_F_CREATE | VRKASW_F_HEADER_FIRST;
            o.pcharHeader = pcharHeader;
            vrkasw* pasw = make(o, files, nullptr, &ulRc);
            ASSERT_NE(pasw, nullptr);
            // The second attempt has to fail in the same way. If the first had marked the header
            // as done, a gate would open and rows would come out without their header.
            for (int i = 0; i < 2; i++) {
                EXPECT_EQ(vrkaswOpen(pasw, &ulRc), nullptr);
                EXPECT_EQ(ulRc, VRKASW_RC_TOO_LONG);
            }
            // A refused open must give its gate back; with two gates counted as open, the writer
            // would later answer that none is free.
            EXPECT_EQ(pasw->iOpenedGate, 0);
            EXPECT_EQ(vrkaswDestroy(pasw), 0u);
        });
        EXPECT_EQ(strOut, "");
        EXPECT_EQ(capture.text(), "VRKU363E IMPOSSIBLE TO ALLOCATE RESOURCES TO UNLOAD (RECORD OF 300000 BYTES, "
                                  "OUTPUT BUFFERS OF 262144 BYTES)\n");
        ocharDestroy(pcharHeader);
    });
}

TEST_F(Vrkasw, FailedWriterLockStopsTheStepWithAMessage)
{
    bounded([&] {
        Names files{"t.del"}, paths{strDir};
        uint32_t ulRc = ~0u;
        Options o;
        o.iType = VRKASW_T_ASYNC_LIMITED_WRITE;
        o.iNbGate = 2;
        o.llMaxRows = 100; // every record takes the lock
        o.ulFlags |= VRKASW_F_SHARED;
        vrkasw* pasw = make(o, files, paths.plist, &ulRc);
        ASSERT_NE(pasw, nullptr);
        vrkaswGate* pgate = vrkaswOpen(pasw, &ulRc);
        ASSERT_NE(pgate, nullptr);
        ASSERT_EQ(vrkaswGateWrite(pgate, "row\n", 4), 0u);
        // The lock's set disappears under the writer.
        ASSERT_EQ(semctl(pasw->iSemId, 0, IPC_RMID), 0);
        MsgsCapture capture;
        // The code keeps the system's error number in its low twelve bits and the kind of failure
        // above them. Only the kind is compared, and the number must just not be 0, as it may
        // differ with the moment of the removal.
        auto isLockFailure = [](uint32_t ul) { return (ul & ~0xFFFu) == OTHREAD_E_SEM && (ul & 0xFFF) != 0; };
        // The record must not be taken without the lock: counting it against the cap unprotected
        // could let more rows through than allowed. The same holds for opening, closing and
        // starting below.
        uint32_t ulWrite = vrkaswGateWrite(pgate, "row\n", 4);
        EXPECT_TRUE(isLockFailure(ulWrite)) << std::hex << ulWrite;
        EXPECT_EQ(vrkaswOpen(pasw, &ulRc), nullptr);
        EXPECT_TRUE(isLockFailure(ulRc)) << std::hex << ulRc;
        EXPECT_TRUE(isLockFailure(vrkaswGateClose(pgate)));
        EXPECT_TRUE(isLockFailure(vrkaswInit(pasw)));
        std::string strText = capture.text();
        EXPECT_EQ(strText.rfind("VRKU363E IMPOSSIBLE TO ALLOCATE RESOURCES TO UNLOAD (", 0), 0u) << strText;
        // Destroy cannot close the gate either, and says so.
        EXPECT_TRUE(isLockFailure(vrkaswDestroy(pasw)));
    });
}

// The System V permission bits of an object, as /proc/sysvipc shows them.
int sysvMode(const SysvObject& object)
{
    // The kind of the object, shm or sem, is also the name of the kernel's table. Its first line
    // holds the column titles and is read away.
    std::ifstream in("/proc/sysvipc/" + object.first);
    std::string strLine;
    std::getline(in, strLine);
    while (std::getline(in, strLine)) {
        std::istringstream fields(strLine);
        long lKey;
        int iId, iPerms;
        // Key and id are decimal, the permissions octal, hence the switch just before the third
        // field. The mask keeps the nine permission bits and drops the state bits above them. An
        // id not in the table gives -1, which equals no mode.
        if (fields >> lKey >> iId >> std::oct >> iPerms && iId == object.second)
            return iPerms & 0777;
    }
    return -1;
}

TEST_F(Vrkasw, SharedWriterObjectsAreTheUsersOnly)
{
    bounded([&] {
        Names files{"t.del"}, paths{strDir};
        uint32_t ulRc = ~0u;
        Options o;
        o.iNbGate = 2;
        o.ulFlags |= VRKASW_F_SHARED;
        o.llShmMaxSize = 4096; // buffers in segments of their own too
        vrkasw* pasw = make(o, files, paths.plist, &ulRc);
        ASSERT_NE(pasw, nullptr);
        std::set<SysvObject> objects = writerObjects(pasw);
        // One segment for the records, one for each of the four buffers, and three semaphore sets.
        // The count makes sure that the loop looks at every kind.
        EXPECT_EQ(objects.size(), 8u);
        for (const SysvObject& object : objects)
            EXPECT_EQ(sysvMode(object), 0600) << object.first << " " << object.second;
        EXPECT_EQ(vrkaswDestroy(pasw), 0u);
    });
}

// Pages of the segment at pv that hold memory, and all its pages.
std::pair<size_t, size_t> segmentPages(int iShmId, void* pv)
{
    struct shmid_ds ds
    {};
    // The size comes from the system, not from the writer's record, and is rounded up because the
    // last page may be used in part only.
    EXPECT_EQ(shmctl(iShmId, IPC_STAT, &ds), 0);
    size_t ulPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    size_t ulPages = (ds.shm_segsz + ulPage - 1) / ulPage;
    std::vector<unsigned char> resident(ulPages);
    // mincore fills one byte per page, whose lowest bit says that the page is in memory. The
    // address must start a page, which the address of an attached segment does.
    EXPECT_EQ(mincore(pv, ds.shm_segsz, resident.data()), 0);
    return {static_cast<size_t>(std::count_if(resident.begin(), resident.end(), [](unsigned char c) { return c & 1; })),
            ulPages};
}

TEST_F(Vrkasw, SharedWriterFaultsNoBufferPageBeforeItIsFilled)
{
    // A new segment is zero already: creation writes the records and the
    // buffer heads, and nothing else.
    const int64_t allLimits[] = {0, 4096};
    bounded([&] {
        for (int64_t llLimit : allLimits) {
            Names files{"t.del"}, paths{strDir};
            uint32_t ulRc = ~0u;
            Options o;
            o.iNbGate = 2;
            o.ulFlags |= VRKASW_F_SHARED;
            o.llShmMaxSize = llLimit;
            vrkasw* pasw = make(o, files, paths.plist, &ulRc);
            ASSERT_NE(pasw, nullptr);
            // The writer's record stands at the start of its own segment, so its address serves as
            // the address of the whole segment.
            auto [ulResident, ulPages] = segmentPages(pasw->iShmId, pasw);
            if (pasw->pdictShm != nullptr) {
                odictCursor cursor;
                odictCursorInit(&cursor, pasw->pdictShm);
                uintptr_t ulKey, ulValue;
                while (odictCursorGet(&cursor, &ulKey, &ulValue)) {
                    // For buffers in segments of their own the dictionary gives the id as key and
                    // the address as value. Their pages are added, so both layouts meet the same
                    // bounds.
                    auto [ulIn, ulAll] = segmentPages(static_cast<int>(ulKey), reinterpret_cast<void*>(ulValue));
                    ulResident += ulIn;
                    ulPages += ulAll;
                    odictCursorNext(&cursor);
                }
                odictCursorDestroy(&cursor);
            }
            // Four buffers of 64 pages or more: a page for each head, a few for the records.
            EXPECT_GE(ulPages, 4u * 64u) << llLimit;
            // With four buffers at most 8 of 256 or more pages may be resident. Clearing the
            // buffers at creation would bring in all of them.
            EXPECT_LE(ulResident, static_cast<size_t>(pasw->iNbBuffer) + 4u) << llLimit << ": " << ulPages;
            EXPECT_EQ(vrkaswDestroy(pasw), 0u);
        }
    });
}

// Waits until the writer threads have given every buffer back.
void awaitBuffersBack(vrkasw* pasw)
{
    // The count of buffers handed over and not yet back is changed by the writer threads, so it is
    // read atomically. wait returns when the value has changed, which may be from 2 to 1, and the
    // loop then waits again until it is 0. No gate may hand on a buffer meanwhile.
    std::atomic_ref<int32_t> out(pasw->iBufferOut);
    for (int32_t iOut = out.load(); iOut != 0; iOut = out.load())
        out.wait(iOut);
}

TEST_F(Vrkasw, GateTakesTheBufferLastGivenBackBeforeOneNeverFilled)
{
    // Each buffer is written before the next fills: a gate that keeps taking
    // the buffer just given back touches two of the eight, in any order of
    // the free list it would touch them all. With two paths the buffers keep
    // their round, since each names the path its bytes go to.
    struct Case
    {
        int iPaths;
        size_t ulTouched;
    };
    // The records fill six buffers. With one path the gate swaps between two, as the one just
    // written is on top again at the next change. With two paths each change takes the next in the
    // round, so six of the eight are touched.
    const Case cases[] = {{1, 2}, {2, 6}};
    bounded([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.iPaths);
            Names files{"t.del"}, paths{};
            for (int p = 0; p < c.iPaths; p++)
                paths.add(dir("p" + std::to_string(p)));
            uint32_t ulRc = ~0u;
            Options o;
            o.iNbGate = 4;
            o.ulFlags |= VRKASW_F_SHARED; // its buffers lie in a fresh segment
            vrkasw* pasw = make(o, files, paths.plist, &ulRc);
            ASSERT_NE(pasw, nullptr);
            ASSERT_EQ(pasw->iNbBuffer, 8);
            vrkaswGate* pgate = vrkaswOpen(pasw, &ulRc);
            ASSERT_NE(pgate, nullptr);
            // 64 records of 4096 bytes fill 262144 exactly, so the buffer changes at every 65th
            // write and no space is left over.
            std::string strRecord(4096, 'r');
            std::set<vrkaswBuffer*> touched;
            for (int i = 0; i < 6 * 64; i++) {
                vrkaswBuffer* pbufBefore = pgate->bufferCurrent;
                ASSERT_EQ(vrkaswGateWrite(pgate, strRecord.data(), static_cast<uint32_t>(strRecord.size())), 0u);
                // A change of the current buffer means that the full one was handed over. Waiting
                // until it is back makes the choice of the next buffer independent of the speed of
                // the writer thread.
                if (pgate->bufferCurrent != pbufBefore)
                    awaitBuffersBack(pasw);
                touched.insert(pgate->bufferCurrent);
            }
            EXPECT_EQ(touched.size(), c.ulTouched);
            EXPECT_EQ(vrkaswGateClose(pgate), 0u);
            EXPECT_EQ(vrkaswDestroy(pasw), 0u);
        }
    });
}

TEST_F(Vrkasw, FlushedBufferIsWrittenWhileItsGateStaysOpen)
{
    // A producer that writes no more hands its partly filled buffer on: its
    // records reach the file before any gate closes, the next write takes a
    // fresh buffer, and the close writes nothing twice. One gate writes from
    // the path's thread, two through its helper.
    bounded([&] {
        for (int iGates : {1, 2}) {
            SCOPED_TRACE(iGates);
            Names files{"t.del"}, paths{strDir};
            uint32_t ulRc = ~0u;
            Options o;
            o.iNbGate = iGates;
            vrkasw* pasw = make(o, files, paths.plist, &ulRc);
            ASSERT_NE(pasw, nullptr);
            std::vector<vrkaswGate*> gates;
            for (int g = 0; g < iGates; g++) {
                gates.push_back(vrkaswOpen(pasw, &ulRc));
                ASSERT_NE(gates.back(), nullptr);
            }
            EXPECT_EQ(vrkaswGateFlush(gates[0]), 0u); // nothing taken yet: nothing handed on
            // No buffer may be under way: a flush that handed on an empty one would cost a round
            // through the writer thread for nothing.
            EXPECT_EQ(pasw->iBufferOut, 0);
            std::string strFirst;
            for (int i = 0; i < 3; i++) {
                std::string r = record(0, i);
                strFirst += r;
                ASSERT_EQ(vrkaswGateWrite(gates[0], r.data(), static_cast<uint32_t>(r.size())), 0u);
            }
            EXPECT_EQ(vrkaswGateFlush(gates[0]), 0u);
            EXPECT_EQ(gates[0]->bufferCurrent, nullptr);
            EXPECT_EQ(vrkaswGateFlush(gates[0]), 0u); // a second flush has nothing left
            // The flush returns when the buffer is handed over, not when it is written. Reading
            // the file before the buffer is back could find it empty.
            awaitBuffersBack(pasw);
            EXPECT_EQ(readFile(strDir + "t.del"), strFirst);
            std::string r = record(0, 3);
            ASSERT_EQ(vrkaswGateWrite(gates[0], r.data(), static_cast<uint32_t>(r.size())), 0u);
            for (vrkaswGate* pgate : gates)
                EXPECT_EQ(vrkaswGateClose(pgate), 0u);
            EXPECT_EQ(vrkaswDestroy(pasw), 0u);
            // The record after the flush follows the flushed ones once, and the report counts all
            // 4 rows of the file. A second writing of the first buffer would show in both.
            EXPECT_EQ(readFile(strDir + "t.del"), strFirst + r);
            EXPECT_EQ(reports.sorted(), (std::vector<Report>{{strDir + "t.del", 4, true}}));
            reports.list.clear();
        }
    });
}

TEST_F(Vrkasw, BuffersBackAfterTheLastCloseGiveTheirPagesBackWhenAsked)
{
    // Once no gate takes a buffer again, the wait for the buffers gives back
    // the data pages of each one on the free list, while the file keeps every
    // record; without the ask they stay resident until the release.
    struct Case
    {
        bool boDrop;
        bool boResident;
    };
    const Case cases[] = {{true, false}, {false, true}};
    const size_t ulPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    auto resident = [&](const vrkaswBuffer* pbuf) {
        // Data need not start on a page, and mincore takes whole pages only, so the start is
        // rounded up. Four pages from there are looked at, which lie within the first 20480 bytes
        // of the data.
        auto uStart = (reinterpret_cast<uintptr_t>(pbuf->pcData) + ulPage - 1) / ulPage * ulPage;
        std::vector<unsigned char> v(4);
        EXPECT_EQ(mincore(reinterpret_cast<void*>(uStart), v.size() * ulPage, v.data()), 0);
        return std::count_if(v.begin(), v.end(), [](unsigned char c) { return (c & 1) != 0; });
    };
    bounded([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.boDrop);
            Names files{"t.del"}, paths{strDir};
            uint32_t ulRc = ~0u;
            Options o;
            o.iNbGate = 2;
            vrkasw* pasw = make(o, files, paths.plist, &ulRc);
            ASSERT_NE(pasw, nullptr);
            // The buffers are noted while all four are still on the free list, because dropping
            // takes them off it. Their records stay valid until the writer is destroyed.
            std::vector<const vrkaswBuffer*> all;
            for (auto* p = static_cast<vrkaswBuffer*>(pasw->chaineFreeBuffer.pitemTop); p != nullptr;
                 p = static_cast<vrkaswBuffer*>(p->next))
                all.push_back(p);
            vrkaswGate* pgate = vrkaswOpen(pasw, &ulRc);
            ASSERT_NE(pgate, nullptr);
            // A second gate holds a buffer meanwhile: a writer that keeps up
            // gives the first gate the same buffer back each time, so that
            // this one is the other buffer surely filled.
            vrkaswGate* pgateHeld = vrkaswOpen(pasw, &ulRc);
            ASSERT_NE(pgateHeld, nullptr);
            std::string strHeld;
            for (int i = 0; i < 250; i++) { // more than the pages looked at
                std::string r = record(1, i);
                strHeld += r;
                ASSERT_EQ(vrkaswGateWrite(pgateHeld, r.data(), static_cast<uint32_t>(r.size())), 0u);
            }
            std::string strAll;
            for (int i = 0; i < 3 * 2700; i++) { // three buffers of 256 KiB and part of a fourth
                std::string r = record(0, i);
                strAll += r;
                ASSERT_EQ(vrkaswGateWrite(pgate, r.data(), static_cast<uint32_t>(r.size())), 0u);
            }
            // The order of closing decides the order in the file: the held buffer is handed over
            // last, so its records are expected behind all those of the first gate.
            EXPECT_EQ(vrkaswGateClose(pgate), 0u);
            EXPECT_EQ(vrkaswGateClose(pgateHeld), 0u);
            strAll += strHeld;
            _vrkaswAwaitBuffers(pasw, c.boDrop);
            EXPECT_EQ(pasw->iBufferOut, 0);
            EXPECT_EQ(pasw->chaineFreeBuffer.iItemCount, c.boDrop ? 0 : 4); // taken off with their pages
            int iUsed = 0;
            for (const vrkaswBuffer* pbuf : all)
                if (pbuf->ulUsed > 0) {
                    iUsed++;
                    EXPECT_EQ(resident(pbuf), c.boResident ? 4 : 0);
                }
            // Makes sure that the loop has looked at something: at least the held buffer and one
            // of the first gate's must have been filled.
            EXPECT_GE(iUsed, 2);
            EXPECT_EQ(vrkaswDestroy(pasw), 0u);
            EXPECT_EQ(readFile(strDir + "t.del"), strAll);
        }
    });
}

int lockHolderProc(void* pv)
{
    // The lock is taken by its own call, and the kill follows at once, so the process dies in the
    // middle of what would be a protected step.
    EXPECT_EQ(_vrkaswLock(static_cast<vrkasw*>(pv)), 0u);
    raise(SIGKILL);
    return 0;
}

TEST_F(Vrkasw, ProducerKilledHoldingTheLockDoesNotStopTheOthers)
{
    Names files{"t.del"}, paths{strDir};
    uint32_t ulRc = ~0u;
    Options o;
    o.iType = VRKASW_T_ASYNC_LIMITED_WRITE;
    o.iNbGate = 3;
    o.llMaxRows = 1000000; // every record takes the writer lock
    o.ulFlags |= VRKASW_F_SHARED;
    vrkasw* pasw = make(o, files, paths.plist, &ulRc);
    ASSERT_NE(pasw, nullptr);
    std::set<SysvObject> objects = writerObjects(pasw);
    pid_t pidHolder = oforkFork(lockHolderProc, pasw);
    int iStatus = 0;
    ASSERT_TRUE(waitChild(pidHolder, &iStatus, kTimeoutMs));
    // The signal's number is checked too, so that a crash of the child before it took the lock
    // does not pass for the intended end.
    EXPECT_TRUE(WIFSIGNALED(iStatus) && WTERMSIG(iStatus) == SIGKILL);
    ProducerArg args[2] = {{pasw, 0, 5000, false}, {pasw, 1, 5000, false}};
    ChildGuard producers[2];
    for (int p = 0; p < 2; p++)
        producers[p].pid = oforkFork(producerProc, &args[p]);
    for (int p = 0; p < 2; p++) {
        // The producers need the lock for each record. Were it still held by the dead process,
        // they would never finish, and this wait would run out.
        ASSERT_TRUE(producers[p].wait(&iStatus, kTimeoutMs)) << "producer " << p << " is stuck";
        EXPECT_EQ(iStatus, 0);
    }
    EXPECT_EQ(vrkaswDestroy(pasw), 0u);
    auto seqs = parseRecords(readFile(strDir + "t.del"));
    EXPECT_EQ(seqs[0], range(5000));
    EXPECT_EQ(seqs[1], range(5000));
    EXPECT_EQ(countExisting(objects), 0u);
}

// ---------------------------------------------------------------------------
// Several threads writing one file.

// Records shaped as each output format lays them out: the writer must place
// them whole, in the order the gates hand them over, whoever writes them.
std::string delRecord(int i)
{
    // A delimited row of changing length: for i = 38 it is 38,"d",266 and a newline, since 38 % 37
    // is 1 and 38 * 7 is 266.
    return std::to_string(i) + ",\"" + std::string(static_cast<size_t>(i % 37), 'd') + "\"," + std::to_string(i * 7) +
           "\n";
}

std::string ascRecord(int i)
{
    // A row of fixed length: the number padded with blanks to 119 characters and a newline, 120
    // bytes in all.
    std::string s = std::to_string(i);
    s.resize(119, ' ');
    return s + "\n";
}

// A length in six digits, then the body; the header comes from the writer.
std::string ixfRecord(int i)
{
    // The body runs from 21 to 70 bytes. For i = 0 the record is 000021, the D and twenty times
    // the letter a. There is no newline, so records that are moved or cut cannot be found again by
    // their line ends.
    std::string strBody = "D" + std::string(static_cast<size_t>(20 + i % 50), static_cast<char>('a' + i % 26));
    char ac[8];
    snprintf(ac, sizeof(ac), "%06zu", strBody.size());
    return ac + strBody;
}

// A big-endian two-byte length and binary bytes, zeros included.
std::string varRecord(int i)
{
    // Lengths run from 10 to 99, so the first byte of the length is 0 here. For i = 95 the length
    // is 15 and the record starts with the bytes 00 0F. The zeros in the body would shorten the
    // record wherever it was handled as a C string.
    size_t ulLen = static_cast<size_t>(10 + i % 90);
    std::string s(2 + ulLen, '\0');
    s[0] = static_cast<char>(ulLen >> 8);
    s[1] = static_cast<char>(ulLen & 0xFF);
    for (size_t k = 0; k < ulLen; k++)
        s[2 + k] = static_cast<char>((i + k) % 3 == 0 ? 0 : (i * 31 + k) & 0xFF);
    return s;
}

// All that one run leaves behind, in a form that does not depend on its directory, so that two
// runs can be compared directly.
struct Written
{
    std::map<std::string, std::string> files; // name in the directory, bytes
    std::vector<Report> reports;              // names relative to the directory
    // Stays at -1 when no writer was made, which equals none of the expected pool sizes.
    int32_t iNbPool = -1;
};

TEST_F(Vrkasw, SeveralWritersGiveTheBytesOfOneWriter)
{
    struct Case
    {
        const char* pzcFormat;
        std::string (*record)(int);
        int iRecords;
        uint32_t ulFlags;
        const char* pzcHeader;
        int64_t llFileMaxSize;
        const char* pzcOld; // content of the file before an append
    };
    // Each format adds one difficulty: many short rows, a file switch with a header in every
    // piece, a header in the first file only, and offsets that start behind old content. The ixf
    // header counts its own 9 bytes, as the records do.
    const Case cases[] = {
        {"del", delRecord, 80000, VRKASW_F_CREATE, nullptr, 0, nullptr},
        {"asc", ascRecord, 30000, VRKASW_F_CREATE | VRKASW_F_HEADER_ALL, "ASC HEADER\n", 1000000, nullptr},
        {"ixf", ixfRecord, 60000, VRKASW_F_CREATE | VRKASW_F_HEADER_FIRST, "000009HIXF HEAD", 0, nullptr},
        {"var", varRecord, 60000, VRKASW_F_APPEND, nullptr, 0, "OLD BYTES\n"},
    };
    // One thread feeds the gates in turn, so that the order in which full
    // buffers are handed over is the same in both runs.
    auto run = [&](const Case& c, int iGates, uint32_t ulMode) {
        Written w;
        // Format, number of gates and mode are all part of the name, so no run finds the files of
        // another one.
        std::string strOut = dir(std::string(c.pzcFormat) + std::to_string(iGates) + (ulMode != 0 ? "one" : "pool"));
        if (c.pzcOld != nullptr)
            std::ofstream(strOut + "t.out") << c.pzcOld;
        Names files{"t.out"}, paths{strOut};
        uint32_t ulRc = ~0u;
        Options o;
        o.iNbGate = iGates;
        o.ulFlags = c.ulFlags | ulMode;
        o.llFileMaxSize = c.llFileMaxSize;
        ochar* pcharHeader = nullptr;
        if (c.pzcHeader != nullptr) {
            pcharHeader = ocharCreateFromFixed(c.pzcHeader, static_cast<int>(strlen(c.pzcHeader)), 850);
            o.pcharHeader = pcharHeader;
        }
        reports.list.clear();
        vrkasw* pasw = make(o, files, paths.plist, &ulRc);
        EXPECT_EQ(ulRc, 0u);
        if (pasw == nullptr)
            return w;
        w.iNbPool = pasw->iNbPool;
        std::vector<vrkaswGate*> gates;
        for (int g = 0; g < iGates; g++)
            gates.push_back(vrkaswOpen(pasw, &ulRc));
        for (int i = 0; i < c.iRecords; i++) {
            std::string s = c.record(i);
            // The records go round the gates, so each gate fills its buffer at a known point.
            // Threads would hand the buffers over in a varying order, and two runs could then
            // differ without an error.
            EXPECT_EQ(
                vrkaswGateWrite(gates[static_cast<size_t>(i % iGates)], s.data(), static_cast<uint32_t>(s.size())), 0u);
        }
        for (vrkaswGate* pgate : gates)
            EXPECT_EQ(vrkaswGateClose(pgate), 0u);
        EXPECT_EQ(vrkaswDestroy(pasw), 0u);
        for (const auto& entry : fs::directory_iterator(strOut))
            w.files[entry.path().filename().string()] = readFile(entry.path());
        for (Report r : reports.sorted()) {
            // The directory is cut off the name, as it differs between the two runs that are
            // compared.
            r.strName = r.strName.substr(strOut.size());
            w.reports.push_back(r);
        }
        if (pcharHeader != nullptr)
            ocharDestroy(pcharHeader);
        return w;
    };
    bounded([&] {
        for (const Case& c : cases)
            for (int iGates : {1, 2, 8}) {
                // The run with a single writing thread gives the reference. Its pool is empty; the
                // other run has one helper per gate up to VRKASW_POOL_MAX, and none for a single
                // gate.
                Written one = run(c, iGates, VRKASW_F_ONE_WRITER);
                Written pool = run(c, iGates, 0);
                EXPECT_EQ(one.iNbPool, 0);
                EXPECT_EQ(pool.iNbPool, iGates == 1 ? 0 : std::min(iGates, VRKASW_POOL_MAX)) << c.pzcFormat;
                ASSERT_FALSE(one.files.empty());
                EXPECT_EQ(pool.reports, one.reports) << c.pzcFormat << " " << iGates;
                ASSERT_EQ(pool.files.size(), one.files.size()) << c.pzcFormat << " " << iGates;
                // Compared as a truth value, so a difference prints the format, the gates and the
                // file name, not megabytes of content. A file that is missing in the second run
                // counts as empty.
                for (const auto& [name, bytes] : one.files)
                    EXPECT_TRUE(pool.files[name] == bytes) << c.pzcFormat << " " << iGates << " " << name;
                if (c.llFileMaxSize > 0) {
                    // 30000 rows of 120 bytes are 3600000, which needs at least four files of at
                    // most 1000000. The check keeps the case from losing its purpose if its sizes
                    // are changed.
                    EXPECT_GT(one.files.size(), 2u) << "the case should switch files";
                }
                if (c.pzcOld != nullptr) {
                    // The old bytes must still stand at the start: a writer that counted its
                    // offsets from 0 in an appended file would have overwritten them.
                    EXPECT_EQ(pool.files["t.out"].rfind(c.pzcOld, 0), 0u);
                }
            }
    });
}

// A pipe cannot be written at offsets: its reader gets the one stream.
TEST_F(Vrkasw, PipeOutputKeepsOneOrderedStreamWithSeveralGates)
{
    bounded([&] {
        std::string strFifo = strDir + "t.del";
        ASSERT_EQ(mkfifo(strFifo.c_str(), 0600), 0);
        std::string strRead;
        // A reader has to be there before the writer can open the pipe, and it must keep emptying
        // it, so it runs in a thread of its own and reads up to the end of the stream.
        std::thread reader([&] { strRead = readFile(strFifo); });
        Names files{"t.del"}, paths{strDir};
        uint32_t ulRc = ~0u;
        Options o;
        o.iNbGate = 4;
        vrkasw* pasw = make(o, files, paths.plist, &ulRc);
        ASSERT_NE(pasw, nullptr);
        std::vector<vrkaswGate*> gates;
        for (int g = 0; g < 4; g++)
            gates.push_back(vrkaswOpen(pasw, &ulRc));
        for (int i = 0; i < 40000; i++) {
            // Record i goes to gate i % 4 with the sequence number i / 4, so each gate sees 0 to
            // 9999 in order: record 9, for example, is number 2 of gate 1.
            std::string s = record(i % 4, i / 4);
            ASSERT_EQ(vrkaswGateWrite(gates[static_cast<size_t>(i % 4)], s.data(), 100), 0u);
        }
        // The gates are still open and are closed by the destruction, which also closes the pipe.
        // Only then does the reader see the end and can be joined.
        EXPECT_EQ(vrkaswDestroy(pasw), 0u);
        reader.join();
        // 40000 records of 100 bytes. The sequences below show the order within each gate; between
        // gates none is promised.
        EXPECT_EQ(strRead.size(), 4000000u);
        auto seqs = parseRecords(strRead);
        for (int p = 0; p < 4; p++)
            EXPECT_EQ(seqs[p], range(10000)) << "producer " << p;
    });
}

// A pipe whose reader goes away early is a failed write of that file, with its
// message and code; the process lives on under the default SIGPIPE action,
// for a data file and for one under a row cap.
TEST_F(Vrkasw, PipeWhoseReaderLeavesFailsTheFileWithoutEndingTheProcess)
{
    for (int32_t iType : {VRKASW_T_ASYNC_WRITE, VRKASW_T_ASYNC_LIMITED_WRITE}) {
        SCOPED_TRACE(iType);
        std::string strFifo = strDir + "t.del", strNotes = strDir + "notes";
        ASSERT_EQ(mkfifo(strFifo.c_str(), 0600), 0);
        pid_t pid = forkRun([&] {
            // The default action would end the process at the first write without a reader. The
            // test runner may have set another one, which a child inherits, so it is set here
            // explicitly.
            signal(SIGPIPE, SIG_DFL);
            MsgsCapture capture;
            // The reader takes one record and leaves: the writer's next full
            // pipe can only fail.
            std::thread reader([&] {
                int iFd = open(strFifo.c_str(), O_RDONLY);
                char ac[100];
                if (iFd >= 0) {
                    (void)!read(iFd, ac, sizeof ac);
                    close(iFd);
                }
            });
            Names files{"t.del"}, paths{strDir};
            uint32_t ulRc = ~0u;
            Options o;
            o.iType = iType;
            // Far more than the 100000 records offered, so the cap refuses none; it only makes the
            // writer take the way of a capped file.
            if (iType == VRKASW_T_ASYNC_LIMITED_WRITE)
                o.llMaxRows = 1000000;
            vrkasw* pasw = make(o, files, paths.plist, &ulRc);
            if (pasw == nullptr)
                return 99;
            vrkaswGate* pgate = vrkaswOpen(pasw, &ulRc);
            // Without a gate the code of the open stands in for that of a write, and the loop does
            // not start with a null gate.
            uint32_t ulWrite = pgate == nullptr ? ulRc : 0;
            for (int i = 0; i < 100000 && ulWrite == 0; i++) {
                std::string s = record(0, i);
                ulWrite = vrkaswGateWrite(pgate, s.data(), 100);
            }
            if (pgate != nullptr)
                (void)vrkaswGateClose(pgate); // a stopped gate still closes; the loss is Destroy's word
            // The code of the loss comes from the destruction, whatever the last write returned.
            // The reader is joined after it and has long left by then.
            uint32_t ulDestroy = vrkaswDestroy(pasw);
            reader.join();
            std::ofstream(strNotes) << std::hex << ulDestroy << "\n"
                                    << capture.text() << "reports " << reports.list.size();
            return oforkExitStatus(ulDestroy);
        });
        int iStatus = 0;
        ASSERT_TRUE(waitChild(pid, &iStatus, kTimeoutMs));
        ASSERT_TRUE(WIFEXITED(iStatus)) << "ended on a signal: " << (WIFSIGNALED(iStatus) ? WTERMSIG(iStatus) : 0);
        // 99 is the child's sign that it could not make a writer, which is told apart here from
        // the failure that the test wants.
        ASSERT_NE(WEXITSTATUS(iStatus), 99);
        std::istringstream notes(readFile(strNotes));
        uint32_t ulDestroy = 0;
        notes >> std::hex >> ulDestroy;
        EXPECT_EQ(ulDestroy, TOOLS_RC_ERRNO | EPIPE);
        EXPECT_EQ(orcLevel(ulDestroy), 8);
        std::string strRest((std::istreambuf_iterator<char>(notes)), std::istreambuf_iterator<char>());
        std::string strMessage = "VRKU347E write FAILURE ON FILE " + strDir + "t.del (Broken pipe)\n";
        size_t ulAt = strRest.find(strMessage);
        EXPECT_NE(ulAt, std::string::npos) << strRest;
        // Each further buffer meets the broken pipe as well, but the file is already marked as
        // failed, so the message must not come again.
        EXPECT_EQ(strRest.find(strMessage, ulAt + 1), std::string::npos) << "said once: " << strRest;
        EXPECT_NE(strRest.find("reports 0"), std::string::npos) << strRest;
        // The second type uses the same names, and mkfifo refuses one that exists.
        fs::remove(strFifo);
        fs::remove(strNotes);
    }
}

TEST_F(Vrkasw, FileSizeLimitWithSeveralWritersFailsTheFileAtItsLastWholeBuffer)
{
    // Eight producers, a file-size limit of 300000 bytes: only the first
    // buffer (262100 bytes) fits. The ranges after it fail; the file ends
    // where the first failed range starts.
    std::string strNotes = strDir + "notes";
    pid_t pid = forkRun([&] {
        EXPECT_EQ(othreadInitPermissions(), 0); // as the fork routine does
        // Lowered in the child only; the eight producers and the writer's helpers are threads of
        // this process and share the limit.
        struct rlimit limit = {300000, 300000};
        setrlimit(RLIMIT_FSIZE, &limit);
        MsgsCapture capture;
        Names files{"t.del"}, paths{strDir};
        uint32_t ulRc = ~0u;
        Options o;
        o.iNbGate = 8;
        vrkasw* pasw = make(o, files, paths.plist, &ulRc);
        // The test is about several threads writing ranges of one file, so a writer whose pool is
        // smaller than the maximum counts as a failed set-up.
        if (pasw == nullptr || pasw->iNbPool != VRKASW_POOL_MAX)
            return 99;
        std::vector<std::thread> producers;
        for (int p = 0; p < 8; p++)
            producers.emplace_back([&, p] {
                uint32_t ulOpenRc = 0;
                vrkaswGate* pgate = vrkaswOpen(pasw, &ulOpenRc);
                uint32_t ulWrite = 0;
                // Two buffers from each producer would make some 4 MB. Only the first range ends
                // below 300000 bytes, so the other helpers fail at the same time, each at its own
                // offset.
                for (int i = 0; i < 2621 * 2 && ulWrite == 0; i++) {
                    std::string s = record(p, i);
                    ulWrite = vrkaswGateWrite(pgate, s.data(), 100);
                }
                (void)vrkaswGateClose(pgate); // a stopped gate still closes; the loss is Destroy's word
            });
        for (std::thread& t : producers)
            t.join();
        uint32_t ulDestroy = vrkaswDestroy(pasw);
        std::ofstream(strNotes) << std::hex << ulDestroy << "\n" << capture.text() << "reports " << reports.list.size();
        return oforkExitStatus(ulDestroy);
    });
    int iStatus = 0;
    ASSERT_TRUE(waitChild(pid, &iStatus, kTimeoutMs));
    ASSERT_TRUE(WIFEXITED(iStatus)) << "ended on a signal: " << iStatus;
    ASSERT_NE(WEXITSTATUS(iStatus), 99);
    EXPECT_NE(WEXITSTATUS(iStatus), 0);
    std::istringstream notes(readFile(strNotes));
    uint32_t ulDestroy = 0;
    notes >> std::hex >> ulDestroy;
    EXPECT_EQ(ulDestroy, TOOLS_RC_ERRNO | EFBIG);
    EXPECT_EQ(orcLevel(ulDestroy), 8);
    std::string strRest((std::istreambuf_iterator<char>(notes)), std::istreambuf_iterator<char>());
    std::string strMessage = "VRKU347E write FAILURE ON FILE " + strDir + "t.del (File too large)\n";
    size_t ulAt = strRest.find(strMessage);
    EXPECT_NE(ulAt, std::string::npos) << strRest;
    // Several ranges fail, in several threads, yet the file is named only once.
    EXPECT_EQ(strRest.find(strMessage, ulAt + 1), std::string::npos) << "said once: " << strRest;
    EXPECT_NE(strRest.find("reports 0"), std::string::npos) << strRest;
    // One producer's whole buffer, and nothing after it.
    std::string strData = readFile(strDir + "t.del");
    // The buffers are written at offsets, so a later range may fail before an earlier one. The cut
    // goes to the start of the first failed range, which is 262100, and not to wherever the first
    // error happened to occur.
    EXPECT_EQ(strData.size(), 262100u);
    auto seqs = parseRecords(strData);
    // A buffer belongs to one gate, so the only buffer in the file holds records of one producer,
    // its first 2621. Which producer that is depends on timing, and the test does not ask.
    ASSERT_EQ(seqs.size(), 1u);
    EXPECT_EQ(seqs.begin()->second, range(2621));
}

} // namespace
