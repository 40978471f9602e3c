// The failing-allocator mode of the test programs. They are linked with
// --wrap for malloc, calloc, realloc and strdup, so every call that the
// project's code (and the tests') makes to them comes through here: once armed,
// the n-th of them fails as memory exhaustion would, and a sweep runs an
// operation again and again with n = 1, 2, ... until a run sees no failure.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

// Counts allocations from now on; the ulFail-th (from 1) returns none, the
// others succeed. 0 only counts.
void failallocArm(uint64_t ulFail);

// Whether operator new is counted and failed with the others (the default).
// A sweep of a module that still lets std::bad_alloc through turns it off.
void failallocCountNew(bool boNew);

// Whether ICU's own allocations are counted and failed with the others.
bool failallocCountsIcu();

// Whether they are (the default): a sweep of code whose ICU calls fail inside
// ICU itself under exhausted memory turns it off.
void failallocCountIcu(bool boIcu);

// Stops counting; the number of allocations seen since failallocArm.
uint64_t failallocDisarm();

// Whether the armed failure has happened.
bool failallocHit();

// Disarms and appends "<pid> <allocations> <hit>", then " <iMore>" when iMore
// is not negative, to the file ZAL_FAILALLOC_COUNT names, for a sweep of a
// whole program. It goes out by plain system calls, so that what the program
// left unreleased is the leak checker's to see; one write of a short line to
// a file opened for appending keeps the lines of several processes apart.
void failallocReportCount(int iMore = -1);
// The same into the file named, for a process that no longer has the variable.
void failallocReportCountTo(const char* pzcFile, int iMore);

// Stop and go on counting, for the set-up of a run that is not under test.
void failallocSuspend();
void failallocResume();

// Stops counting while it lives and restores what was, for a test double's
// own work inside a loop under test.
class FailallocPause
{
public:
    FailallocPause();
    ~FailallocPause();
    FailallocPause(const FailallocPause&) = delete;
    FailallocPause& operator=(const FailallocPause&) = delete;

private:
    bool boArmed_;
};

// One run of an operation under test: its return code, the messages it
// issued, and a picture of what it built (for a run that succeeded).
struct FailallocRun
{
    uint32_t ulRc = 0;
    std::string strMessages;
    std::string strResult;
};

// The numbered messages in a print output, wherever a line holds one (a debug
// line without its end may come before it).
std::string failallocMessages(const std::string& strPrinted);

// Runs the operation once with memory to spare, then again with the first,
// second ... allocation failing, until a run passes without reaching its
// failure. A run that reached its failure either ends with a non-zero code and
// at least one message, or, where the failure was absorbed (a cache that did
// not grow), succeeds silently with the result of the run with memory to
// spare. A crash ends the test program, and in the sanitizer build the leak
// checker looks at the end of the sweep for anything a run left unreleased.
// The operation disarms the allocator (failallocDisarm) once the code under
// test has returned, then builds its result and releases what the code built.
// At most ulMaxRuns failing runs are made: with more allocations than that,
// every k-th one fails, k chosen to fit; with ZAL_FAILALLOC_ALL set every one
// does (and ZAL_FAILALLOC_SHARD splits them). Returns the allocations of the run with
// memory to spare (which itself must succeed), or -1 after a failure.
int64_t failallocSweep(const std::function<FailallocRun()>& run, uint64_t ulMaxRuns);

// What a forked sweep found, by outcome: each run with a failed allocation ends
// in a child process, so a crash or an assertion is counted, not fatal.
struct FailallocTally
{
    uint64_t ulRuns = 0;      // runs whose allocation failed
    uint64_t ulFailed = 0;    // ended with a code and a message
    uint64_t ulAbsorbed = 0;  // succeeded with the result of the run with memory to spare
    uint64_t ulCrashes = 0;   // ended on a signal (an assertion aborts)
    uint64_t ulSilent = 0;    // succeeded with another result, or without the failure's message
    uint64_t ulNoMessage = 0; // a non-zero code and no message (of level 8 or more: no error message)
    uint64_t ulLeaks = 0;     // left memory unreleased
    std::string strFirst;     // the first faults, one line each
};

// Like failallocSweep, but every run that fails an allocation runs in a child
// of its own, which sends back its result and whether it leaked. The run with
// memory to spare runs in this process; its messages (information the step
// always gives) are what an absorbed failure must give too; the sweep runs to
// the end of its count, since a child may allocate less. With ZAL_FAILALLOC_ALL set every
// allocation fails in turn, else at most ulMaxRuns of them (every k-th).
// Returns the allocations of the run with memory to spare, or -1 when it failed.
int64_t failallocSweepForked(const std::function<FailallocRun()>& run, uint64_t ulMaxRuns, FailallocTally* ptally);

// A line for a test's output: the tally by outcome.
std::string failallocTallyText(const FailallocTally& tally);

// Whether a sweep's n-th failure (from 1) is this process's to run: with
// ZAL_FAILALLOC_SHARD=i/n, one of n processes sweeping the same case, only
// every n-th failure from the i-th (from 0). Without it, every one.
inline bool failallocInShard(uint64_t ulFail)
{
    const char* pzc = std::getenv("ZAL_FAILALLOC_SHARD");
    if (pzc == nullptr)
        return true;
    char* pzcEnd = nullptr;
    uint64_t ulShard = std::strtoull(pzc, &pzcEnd, 10);
    uint64_t ulShards = *pzcEnd == '/' ? std::strtoull(pzcEnd + 1, nullptr, 10) : 0;
    return ulShards == 0 || (ulFail - 1) % ulShards == ulShard;
}
