// Numbered user messages, developer traces and debug lines for every process of
// a run. A message is a printf format of the message table (omsgs_table.h); it
// travels as one record through the run's System V queue to the message server,
// or is written by this process itself while there is no queue. Deferred
// messages wait on a stack until the caller flushes or discards them.
//
// Trace and debug selectors. Each module that traces declares its words once, at
// file scope of its source, and writes through the macros below:
//
//     #include "omsgs.h"
//     OMSGS_MODULE("$OLEX", "$OLEXD");      // nullptr for a word it lacks
//
//     OMSGS_TRACE("context %d pushed\n", iContext);   // prefixed trace line
//     omsgsDebug("lexeme <%s>\n", pzcText);           // prefixed debug line
//     omsgsTrace2(stream, "%s", pzcPiece);            // raw trace text
//     omsgsTraceTo("$OLEX", "%s\n", pzcDump);          // raw text under any word
//     OMSGS_TRACE_IN("olexGet"); ... OMSGS_TRACE_OUT("olexGet", rc);
//
// OMSGS_TRACE is `if (gpzcFileTrace) omsgsTraceBis(...)`: an unselected module
// pays one dictionary look-up per process, then a pointer test per call site,
// and its arguments are not evaluated. Texts carry their own newline. Words
// travel in at most eight characters ("$CONVERTD" is written under "$CONVERT").
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <pthread.h>
#include <sys/types.h>

struct ochar;
struct ostack;
struct ostrdict;

// ---------------------------------------------------------------------------
// The queue record. One record is one System V message; the body after mtype
// is 4,024 bytes in native order: 24 bytes of header, then the text or payload.

constexpr uint32_t OMSGS_FILE_SIZE = 12;   // selector word, NUL-terminated
constexpr uint32_t OMSGS_WORD_MAX = 8;     // characters of a word that travel
constexpr uint32_t OMSGS_TEXT_SIZE = 4000; // text area
constexpr uint32_t OMSGS_TEXT_MAX = 3999;  // characters of a text
constexpr uint32_t OMSGS_HEADER_SIZE = 24; // iType to the end of acFile
constexpr uint32_t OMSGS_RECEIVE_SIZE = OMSGS_HEADER_SIZE + OMSGS_TEXT_SIZE;

struct omsgsMessage
{
    long mtype;                   // 1 for the server; a child's pid for its return code
    int32_t iType;                // record kind, OMSGS_TYPE_*
    int32_t iPid;                 // sender on trace and return-code records, else 0
    uint32_t ulThread;            // sender's thread on trace records, else 0
    char acFile[OMSGS_FILE_SIZE]; // selector word of a trace record, else zeroed
    char acText[OMSGS_TEXT_SIZE]; // NUL-terminated text, or a payload of bytes
};

static_assert(offsetof(omsgsMessage, iType) == sizeof(long), "msgsnd body follows mtype");
static_assert(offsetof(omsgsMessage, acText) - offsetof(omsgsMessage, iType) == OMSGS_HEADER_SIZE);
static_assert(sizeof(omsgsMessage) == sizeof(long) + OMSGS_RECEIVE_SIZE);

// Record kinds.
constexpr int32_t OMSGS_TYPE_MESSAGE = 1;    // text to the print output
constexpr int32_t OMSGS_TYPE_PROCESS_RC = 1; // 32-bit return code, mtype = the child's pid
constexpr int32_t OMSGS_TYPE_TRACE = 2;      // prefixed line into the word's trace file
constexpr int32_t OMSGS_TYPE_RAW = 4;        // text unchanged into the word's trace file
constexpr int32_t OMSGS_TYPE_FLUSH = 5;      // empty
constexpr int32_t OMSGS_TYPE_SYSPRINT = 6;   // name of the print-output file
constexpr int32_t OMSGS_TYPE_STORE_IPC = 7;  // resource kind, resource id
constexpr int32_t OMSGS_TYPE_DELETE_IPC = 8; // resource kind, resource id
constexpr int32_t OMSGS_TYPE_USER = 9;       // opaque bytes for the end-of-run procedure
constexpr int32_t OMSGS_TYPE_ABORT = 10;
constexpr int32_t OMSGS_TYPE_END = 11;
constexpr int32_t OMSGS_TYPE_FORCED_END = 12;

// Resource kinds of the IPC registrations.
constexpr int32_t OMSGS_IPC_SHM = 0;
constexpr int32_t OMSGS_IPC_SEM = 1;
constexpr int32_t OMSGS_IPC_MSG = 2;

// ---------------------------------------------------------------------------
// Module state: one set per process; a forked child inherits the parent's and
// re-creates only the mutexes (omsgsInitSynchro).

extern int gmsgid;                   // the run's queue, -1 while there is none
extern int gboDefered;               // deferred mode, 0 or 1
extern ostack* gpstackMessage;       // deferred texts (owned copies), oldest at the bottom
extern char* gmsgsSysout;            // print-output file name (owned), none = standard error
extern FILE* gpfileSysPrint;         // the print output open in this process, or none
extern pid_t gpidMsgsServer;         // the run's server, -1 while there is none
extern pthread_mutex_t gmutexFMTEDO; // formatting buffer, deferred pushes, selector look-up
extern pthread_mutex_t gmutexSync;   // the shared trace record

// ---------------------------------------------------------------------------
// Messages.

// Issues one message: translates the format when a bundle is open, formats it
// with the arguments and posts it as a message line, or stacks it in deferred
// mode. A text is cut at 3,999 characters.
void omsgsFMTEDO(const char* pzcFormat, ...) noexcept;

// Issues an already formatted text of ulLen bytes, without translation.
void omsgsPrint(const char* pcText, uint32_t ulLen) noexcept;

// 1 once this process issued an E, S or F message (or noted one, below):
// a run that ends with a code of 8 or more has then said why.
int omsgsErrorIssued() noexcept;
// Notes that a failure was explained elsewhere: by a child whose code of
// severity 8 or more this process took.
void omsgsNoteErrorIssued() noexcept;

// Switches deferred mode (0 or 1); returns the previous mode. The stack stays.
int omsgsSetDefered(int boMode) noexcept;

// Pushes a NUL-terminated copy of the first ulLen bytes onto the deferred
// stack, creating the stack (20 slots) when there is none. A text that memory
// refuses is counted as lost.
void omsgsStack(const char* pcText, uint32_t ulLen) noexcept;

// Posts every deferred text, oldest first, then frees them and the stack; the
// current stack becomes none and the mode is unchanged. Deferred messages that
// memory refused are then told at once: VRK0666F with their number.
void omsgsFlushDefered() noexcept;

// Detaches the current deferred stack and hands it to the caller (or none).
ostack* omsgsExportDefered() noexcept;

// Makes the stack (or none) the current one; a different current stack is
// freed first with its texts. Restoring none after a stack discards it.
void omsgsRestaureDefered(ostack* pstack) noexcept;

// Names the print-output file (none = standard error). With a queue the server
// is told to switch to it; without one the name is kept for this process, and
// an open in-process print output is reopened on it. Returns 0, or 8 with
// errno saying why when the name is longer than 3,999 characters (nothing
// changes), the file cannot be opened or the reopen fails.
[[nodiscard]] int omsgsInitMessageFileName(const char* pzcName) noexcept;

// Opens the in-process print output: the named file for appending, or standard
// error when no name is set. Returns 0, or 8 (print output none) on failure.
[[nodiscard]] int omsgsOpenSysprint() noexcept;

// Closes the in-process print output unless it is standard error.
void omsgsCloseSysprint() noexcept;

// Fills the header of a record meant for the server: mtype 1, the kind, process
// and thread 0, no word. The text area is left alone.
void omsgsInitRecord(omsgsMessage* pmsg, int32_t iType) noexcept;

// Posts a message line of at most OMSGS_TEXT_MAX bytes as it is, noting that
// an error was issued: what a signal handler may do (no formatting, no
// translation, no memory).
void omsgsPostFromHandler(const char* pcText, uint32_t ulLen) noexcept;

// Posts a record whose text or payload is ulLen bytes long (at most 3,999).
// With a queue: one msgsnd of 25 + ulLen bytes, waiting while the queue is full
// and the server lives; once the server is gone a text goes to standard error.
// Without: the text of a message, trace or raw record goes to the in-process
// print output when one is open; control records are not written. Returns 0,
// or -1 with errno set when the send or the write fails.
[[nodiscard]] int omsgsPostMessage(omsgsMessage* pmsg, uint32_t ulLen) noexcept;

// 1 when the run has a server and it is gone (killed): the lines posted since
// wait in the queue, and the run cannot say that it ended well.
int omsgsServerGone() noexcept;

// Create and destroy gmutexFMTEDO and gmutexSync (also in each forked child).
void omsgsInitSynchro() noexcept;
void omsgsDestroySynchro() noexcept;

// Makes failed invariants report through the message module: the report goes
// as a message line past any deferred stack, or to standard error while there
// is neither a queue nor a print output. Called by the module's start.
void omsgsInstallAssertReporter() noexcept;

// ---------------------------------------------------------------------------
// The module's start and end, its server process, and the records that other
// modules send it.

// Return-code words of the message module.
constexpr int32_t OMSGS_E_STARTED = 0x1C8001;         // already started in this process
constexpr int32_t OMSGS_E_QUEUE = 0x1CA001;           // no queue could be created, or it cannot be read
constexpr uint32_t OMSGS_E_NO_PROCESS_RC = 0x1CA002;  // a child ended non-zero and posted no code
constexpr uint32_t OMSGS_E_PROCESS_SIGNAL = 0x1CA100; // | the signal: a child ended on a signal
constexpr int32_t OMSGS_E_FORK = 0x1CC001;            // the server cannot be forked
constexpr int32_t OMSGS_E_SERVER_DIED = 0x1CA003;     // the server ended before the run, lines may be lost
constexpr int32_t OMSGS_E_PRINT = 0x1CA004;           // the print output could not be written, lines are lost

// Bit 0 of omsgsInitModule's flags: print-output files are appended to.
constexpr int OMSGS_SYSOUT_APPEND = 0x1;

// Identifiers tried for a free queue key: ftok keeps the identifier's low
// eight bits, so further ones would only repeat keys already tried.
constexpr int OMSGS_KEY_TRIES = 256;
// How long a parent looks for the return code of a child that exited non-zero.
constexpr int OMSGS_RC_WAIT_MS = 2000;
// Reads without a record, one second apart, after which a draining server stops.
constexpr int OMSGS_DRAIN_EMPTY_READS = 20;

// The end-of-run procedure: gets user records (kind 9) during the run and an
// abort record (kind 10) after an interrupt; 0 asks the server to go on serving.
typedef int (*omsgsEndingProc)(omsgsMessage* pmsg);

// Starts the module in the main process: builds the trace selection (cut in
// place in the selection string), creates the run's queue (mode 0600, owned by
// the named user, or the real user for none) from the key path and the first
// free identifier from iKeyId on, and forks the server, whose id goes to
// *ppidServer. The bundle of translated texts is opened in every case.
// pzcWorkDir ends with "/" (none: "/var/tmp/"). Returns 0, OMSGS_E_STARTED
// (*ppidServer -1), OMSGS_E_QUEUE, or OMSGS_E_FORK (the print output is then
// open in this process and messages are written here).
[[nodiscard]] uint32_t omsgsInitModule(const char* pzcKeyPath, int iKeyId, const char* pzcSysout, ochar* pocharTrace,
                                       int iFlags, pid_t* ppidServer, const char* pzcBundlePath, const char* pzcLocale,
                                       const char* pzcWorkDir, const ochar* pocharOwner,
                                       omsgsEndingProc procEnding) noexcept;

// Ends the server after every record sent before (an end record queues behind
// them), then the module. Returns 0 when no line was lost, else
// OMSGS_E_PRINT when the print output (the server's, or this process's without
// one) lost lines, OMSGS_E_QUEUE when the server could not read the queue,
// OMSGS_E_SERVER_DIED when it ended otherwise. The library, which has no
// server, gives 0 or OMSGS_E_PRINT for this process's print output.
[[nodiscard]] int omsgsDestroyModule(pid_t pidServer) noexcept;

// Register and unregister a System V resource (OMSGS_IPC_*) that the server
// removes at the end of the run, also when the main process dies. The queue
// is the only way to the server: when it refuses, nobody can be told. A
// resource is unregistered after it is removed, never before, so that a
// process killed between the two leaves nothing the server does not know.
void omsgsStoreIPCResource(int32_t iKind, int32_t iId) noexcept;
void omsgsDeleteIPCResource(int32_t iKind, int32_t iId) noexcept;

// Hands ulLen bytes (at most 3,999) to the end-of-run procedure. 0, or -1 when
// too long or not sent.
[[nodiscard]] int omsgsSendUserMessage(const void* pvBytes, uint32_t ulLen) noexcept;

// Ends a draining server.
void omsgsSendForcedEnd() noexcept;

// Posts a child's full return code under its process id, where its parent
// takes it. Posting under the caller's own id marks this process as having
// posted, so that the fork routine does not post again. Returns 0 or -1.
[[nodiscard]] int omsgsSendProcessRc(pid_t pid, uint32_t ulRc) noexcept;

// 1 when this process has posted its own return code.
int omsgsProcessRcPosted() noexcept;
// Forgets it (a new child starts so).
void omsgsResetProcessRc() noexcept;

// Takes the return code posted under the process id, looking for it for at
// most OMSGS_RC_WAIT_MS: the child posts before it exits, so a code that is
// not there by then never comes. Returns 0 with the code; OMSGS_E_NO_PROCESS_RC
// (also in *pulRc: severity 8) when none came; OMSGS_E_QUEUE on a queue error.
[[nodiscard]] int omsgsGetProcessRc(pid_t pid, uint32_t* pulRc) noexcept;

// The full result of a child from its wait status: 0 for exit status 0, the
// posted code for another exit status (OMSGS_E_NO_PROCESS_RC when it posted
// none: omsgsNoProcessRc names the child), OMSGS_E_PROCESS_SIGNAL | signal
// when it ended on a signal.
uint32_t omsgsProcessResult(pid_t pid, int iStatus) noexcept;

// VRKU347E for a child that ended with a non-zero exit status and posted no
// return code.
void omsgsNoProcessRc(pid_t pid, int iExitStatus) noexcept;

// ---------------------------------------------------------------------------
// Translation of message texts, and the console.

struct UResourceBundle;
extern UResourceBundle* gures_messages; // the open bundle of translated texts, or none
extern uint16_t gccsidSysprint;         // the print output's CCSID; 0 until first needed

// Closes the current bundle and opens the one under the package path (for
// example $TOPZAL/msg/db2zal) for the locale; none for either opens nothing.
void omsgsInitLanguage(const char* pzcBundlePath, const char* pzcLocale) noexcept;

// Formats a message, translated when the bundle has its identifier, into the
// buffer of ulSize bytes (cut to fit, always NUL-terminated), then converts it
// into the CCSID (0: left as formatted). A text that does not convert stays as
// formatted. Returns the buffer.
char* omsgsToString(char* pcBuffer, size_t ulSize, uint16_t usCCSID, const char* pzcFormat, ...) noexcept
    __attribute__((format(printf, 4, 5)));

// One formatted entry in the system log (ident "db2zal", facility daemon,
// priority error), cut at the formatting buffer's size.
void omsgsCONSOLE(const char* pzcFormat, ...) noexcept __attribute__((format(printf, 1, 2)));

// ---------------------------------------------------------------------------
// Trace and debug selection.

// Selected words: value -1 in every process; in the server the word's open
// trace file instead (or 0 when it did not open).
extern ostrdict* gpstrdictTrace;
// 1 when "$ARIANE" is selected; 1 until the selection is built.
extern int gboArianeExist;

constexpr uintptr_t OMSGS_SELECTED = ~uintptr_t(0); // state word and value "selected"
constexpr int OMSGS_PREFIXED = 0x1;                 // prefixed line rather than raw text

// Builds the selector dictionary from blank-terminated words, cutting the text
// in place; a last word with no blank after it is not selected. Clears
// gboArianeExist and sets it when "$ARIANE" is among the words. A previous
// dictionary is destroyed. Returns 0, or -1 when memory is short.
[[nodiscard]] int omsgsInitTraceSelection(char* pcSelection) noexcept;

// Destroys the selector dictionary (its trace files must be closed first).
void omsgsDestroyTraceSelection() noexcept;

// The per-module words and state words. A word pointer becomes none when its
// look-up finds the word unselected; a state word goes from 0 to
// OMSGS_SELECTED (in the library build it holds the module's open trace file).
typedef std::atomic<const char*> omsgsWord;
typedef std::atomic<uintptr_t> omsgsState;

#define OMSGS_MODULE(word, debugWord) \
    [[maybe_unused]] static omsgsWord gpzcFileTrace{word}; \
    [[maybe_unused]] static omsgsWord gpzcFileDebug{debugWord}; \
    [[maybe_unused]] static omsgsState gpfileMsgsTrace{0}; \
    [[maybe_unused]] static omsgsState gpfileMsgsDebug \
    { \
        0 \
    }

// The writers behind the macros.
void omsgsTraceIntern(omsgsWord* ppzcWord, omsgsState* pulState, int iFlags, const char* pzcFormat,
                      va_list args) noexcept;
void omsgsTrace3(omsgsWord* ppzcWord, omsgsState* pulState, int iFlags, const char* pzcFormat, ...) noexcept
    __attribute__((format(printf, 4, 5)));
void omsgsDebug2(omsgsWord* ppzcWord, omsgsState* pulState, const char* pzcFormat, va_list args) noexcept;
// A debug line under an explicitly passed pair, when the word is set.
void omsgsDebug3(omsgsWord* ppzcWord, omsgsState* pulState, const char* pzcFormat, ...) noexcept
    __attribute__((format(printf, 3, 4)));

// Raw text under the given word, without look-up; nothing for none. The
// server keeps it only when the word is selected; without a queue it is
// written in-process only when the word is selected in this process.
void omsgsTraceTo(const char* pzcWord, const char* pzcFormat, ...) noexcept __attribute__((format(printf, 2, 3)));

// True when the word (its first eight characters) is selected in this
// process, so that a caller can skip formatting lines nobody reads.
bool omsgsIsSelected(const char* pzcWord) noexcept;

// Where a container's diagnostic picture goes: a stream, or raw trace text
// under a word (one of the two is set).
struct omsgsSink
{
    FILE* pfile;
    const char* pzcWord;
};

// Writes one piece of a picture (at most 159 characters) to the sink.
void omsgsSinkWrite(const omsgsSink& sink, const char* pzcFormat, ...) noexcept __attribute__((format(printf, 2, 3)));

// Sends an empty flush record under the word (the server ignores it).
void omsgsTraceFlushIntern(const char* pzcWord) noexcept;

#define omsgsTraceBis(...) omsgsTrace3(&gpzcFileTrace, &gpfileMsgsTrace, OMSGS_PREFIXED, __VA_ARGS__)
#define OMSGS_TRACE(...) \
    do { \
        if (gpzcFileTrace.load(std::memory_order_relaxed) != nullptr) \
            omsgsTraceBis(__VA_ARGS__); \
    } while (0)
// The stream is ignored: parser debug printing written for a stream lands here.
#define omsgsTrace2(stream, ...) ((void)(stream), omsgsTrace3(&gpzcFileTrace, &gpfileMsgsTrace, 0, __VA_ARGS__))
#define omsgsDebug(...) \
    ((gpzcFileDebug.load(std::memory_order_relaxed) != nullptr) \
         ? omsgsDebug3(&gpzcFileDebug, &gpfileMsgsDebug, __VA_ARGS__) \
         : (void)0)
#define omsgsDebugBis(...) omsgsDebug3(&gpzcFileDebug, &gpfileMsgsDebug, __VA_ARGS__)
#define omsgsFlushTrace() omsgsTraceFlushIntern(gpzcFileTrace.load(std::memory_order_relaxed))
#define omsgsCloseTrace() omsgsTraceFlushIntern(gpzcFileTrace.load(std::memory_order_relaxed))
#define omsgsFlushDebug(...) ((void)0)
#define omsgsDebugIn(...) ((void)0)
#define omsgsDebugOut(...) ((void)0)

// Call trace under "$ARIANE": an entry line at the start of a function and an
// exit line with its return-code word before each return.
void omsgsTraceInIntern(const char* pzcFunction) noexcept;
void omsgsTraceOutIntern(const char* pzcFunction, int iResult) noexcept;
void omsgsDebugInIntern(const char* pzcFunction, const char* pzcFormat, va_list args) noexcept;
void omsgsDebugOutIntern(const char* pzcFunction, const char* pzcFormat, va_list args) noexcept;

#ifdef ZAL_LIBZALNET
#define OMSGS_TRACE_IN(function) ((void)0)
#define OMSGS_TRACE_OUT(function, result) ((void)0)
#else
#define OMSGS_TRACE_IN(function) ((gboArianeExist == 1) ? omsgsTraceInIntern(function) : (void)0)
#define OMSGS_TRACE_OUT(function, result) \
    ((gboArianeExist == 1) ? omsgsTraceOutIntern(function, (int)(result)) : (void)0)
#endif

// With the call trace on, the part of the path from its last backslash on (the
// whole path when it has none); with it off, the whole path.
const char* omsgsShorten(const char* pzcPath) noexcept;

// ---------------------------------------------------------------------------
// Internal to the message module: shared by its sources and its server.

// Opening of message and trace files (decisions on safety live in one place).
constexpr int OMSGS_OPEN_APPEND = 0x1;   // write at the end
constexpr int OMSGS_OPEN_TRUNCATE = 0x2; // empty an existing file first
constexpr int OMSGS_OPEN_PRIVATE = 0x4;  // a new file gets mode 0600 (traces)
