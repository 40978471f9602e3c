// Test hooks of the stand-in storage and decompression libraries: results
// injected into chosen calls, and a log of every call. Both are named by
// environment variables, so that forked children and programs started by a
// test see them. A fault list holds items separated by ',' or ';':
//     CALL@N[+]=VALUE[:BYTES]
// CALL is the entry's name, N the occurrence (1 the first call in this
// process), N+ every call from the N-th on, VALUE the result the call
// returns, BYTES (reads only) how many bytes it delivers first. Occurrences
// are counted per process from the moment the list was last changed; a
// forked child goes on from its parent's counts.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct standinFault
{
    int32_t iValue;
    int64_t llBytes; // -1: none
};

struct standinItem
{
    std::string strCall;
    unsigned uOccurrence;
    bool boFromOn;
    standinFault fault;
};

// The hooks of one library; a static instance with its two variable names.
struct standinHooks
{
    const char* pzcFaultsVar;
    const char* pzcLogVar;
    pthread_mutex_t mutex;
    bool boSpecSet;
    std::string strSpec;
    std::vector<standinItem> vItems;
    std::map<std::string, unsigned> mapCounts;
    std::string strLogPath;
    int fdLog;
};

#define STANDIN_HOOKS_INIT(faults, log) \
    { \
        faults, log, PTHREAD_MUTEX_INITIALIZER, false, {}, {}, {}, {}, -1 \
    }

// Counts the call and says whether a fault is armed for this occurrence.
bool standinFaultCheck(standinHooks* phooks, const char* pzcCall, standinFault* pfault);

// Appends "<pid> <text>\n" to the log file, when one is named, with one
// write so that processes sharing the file never interleave their lines.
void standinLog(standinHooks* phooks, const char* pzcFormat, ...) __attribute__((format(printf, 2, 3)));
