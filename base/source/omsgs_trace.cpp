// Developer traces and debug lines: the selection of words, each module's lazy
// look-up of its words, the trace records sent to the message server, the call
// trace, and the server's side that names, opens, writes and closes the trace
// files. In the library build there is no server: a process writes its own
// trace files, named by the word, and debug output does nothing.
#include "omsgs.h"
#include "omsgs_int.h"

#include "odict.h"
#include "ostrdict.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

ostrdict* gpstrdictTrace = nullptr;
int gboArianeExist = 1;

// The message module's own words.
OMSGS_MODULE("$ARIANE", "$ARIANE");

static constexpr uint32_t MSGS_SELECTION_SIZE = 50;
static constexpr uint32_t MSGS_SELECTION_LOAD = 80;
static constexpr size_t MSGS_TRACE_NAME_MAX = 511;
// Where the trace files go without a working directory.
static constexpr const char* MSGS_SHARED_TRACE_DIR = "/var/tmp/";
static constexpr size_t MSGS_CALL_ADDITION = 200;

#ifdef ZAL_LIBZALNET
// Running number of the prefixed lines of this process.
static std::atomic<int> gulTimeLine{0};
#else
// The shared trace record of this process, under gmutexSync.
static omsgsMessage gmsgsMessage;
#endif

static bool _msgsIsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

int omsgsInitTraceSelection(char* pcSelection) noexcept
{
    omsgsDestroyTraceSelection();
    gboArianeExist = 0;
    gpstrdictTrace = ostrdictCreate(MSGS_SELECTION_SIZE, MSGS_SELECTION_LOAD);
    if (gpstrdictTrace == nullptr)
        return -1;
    if (pcSelection == nullptr)
        return 0;
    // A word counts only when a blank ends it: the file reader ends each one so.
    char* pcWord = pcSelection;
    for (char* pc = pcSelection; *pc != '\0'; pc++) {
        if (!_msgsIsBlank(*pc))
            continue;
        *pc = '\0';
        if (pc > pcWord) {
            if (!ostrdictStore(gpstrdictTrace, pcWord, OMSGS_SELECTED))
                return -1;
            if (std::strcmp(pcWord, "$ARIANE") == 0)
                gboArianeExist = 1;
        }
        pcWord = pc + 1;
    }
    return 0;
}

void omsgsDestroyTraceSelection() noexcept
{
    if (gpstrdictTrace != nullptr)
        ostrdictDestroy(gpstrdictTrace);
    gpstrdictTrace = nullptr;
}

#ifndef ZAL_LIBZALNET
// The key under which the server files a word: its first eight characters.
static uint32_t _msgsWordLength(const char* pzcWord)
{
    return static_cast<uint32_t>(strnlen(pzcWord, OMSGS_WORD_MAX));
}

// Decides a module's word once per process. Returns true when it is selected.
// Before the selection exists a trace word stays undecided (the next call looks
// again), while a debug word counts as selected.
static bool _msgsLookUp(omsgsWord* ppzcWord, omsgsState* pulState, bool boDebug)
{
    if (pulState->load(std::memory_order_acquire) == OMSGS_SELECTED)
        return true;
    pthread_mutex_lock(&gmutexFMTEDO);
    bool boSelected = false;
    const char* pzcWord = ppzcWord->load(std::memory_order_relaxed);
    if (pzcWord == nullptr)
        boSelected = false;
    else if (pulState->load(std::memory_order_relaxed) == OMSGS_SELECTED)
        boSelected = true;
    else if (gpstrdictTrace == nullptr)
        boSelected = boDebug;
    else if (ostrdictLoad(gpstrdictTrace, pzcWord) == 0)
        ppzcWord->store(nullptr, std::memory_order_relaxed);
    else
        boSelected = true;
    if (boSelected)
        pulState->store(OMSGS_SELECTED, std::memory_order_release);
    pthread_mutex_unlock(&gmutexFMTEDO);
    return boSelected;
}

// Fills the shared trace record's header for the word; under gmutexSync.
static omsgsMessage* _msgsTraceRecord(const char* pzcWord, int32_t iType)
{
    omsgsMessage* pmsg = &gmsgsMessage;
    omsgsInitRecord(pmsg, iType);
    pmsg->iPid = static_cast<int32_t>(getpid());
    pmsg->ulThread = static_cast<uint32_t>(gettid());
    std::memcpy(pmsg->acFile, pzcWord, _msgsWordLength(pzcWord));
    return pmsg;
}

// Formats a trace text under the word into the shared record and posts it.
static void _msgsSendTrace(const char* pzcWord, int32_t iType, const char* pzcFormat, va_list args)
{
    pthread_mutex_lock(&gmutexSync);
    omsgsMessage* pmsg = _msgsTraceRecord(pzcWord, iType);
    int iLen = std::vsnprintf(pmsg->acText, OMSGS_TEXT_SIZE, pzcFormat, args);
    uint32_t ulLen = iLen < 0 ? 0 : std::min<uint32_t>(static_cast<uint32_t>(iLen), OMSGS_TEXT_MAX);
    pmsg->acText[ulLen] = '\0';
    // A trace line that the queue refuses is lost alone: traces are diagnostics.
    (void)omsgsPostMessage(pmsg, ulLen);
    pthread_mutex_unlock(&gmutexSync);
}
#endif

void omsgsTraceIntern(omsgsWord* ppzcWord, omsgsState* pulState, int iFlags, const char* pzcFormat,
                      va_list args) noexcept
{
    const char* pzcWord = ppzcWord->load(std::memory_order_relaxed);
    if (pzcWord == nullptr)
        return;
#ifdef ZAL_LIBZALNET
    if (gpstrdictTrace == nullptr)
        return;
    FILE* pfile = reinterpret_cast<FILE*>(pulState->load(std::memory_order_acquire));
    if (pfile == nullptr) {
        uintptr_t ulValue = ostrdictLoad(gpstrdictTrace, pzcWord);
        if (ulValue == 0)
            return;
        if (ulValue == OMSGS_SELECTED) {
            // First user of the word in this process: the file is the word
            // itself, emptied, and shared with the other modules of that word.
            pfile = _msgsOpenFile(pzcWord, OMSGS_OPEN_TRUNCATE | OMSGS_OPEN_APPEND | OMSGS_OPEN_PRIVATE);
            if (pfile == nullptr) {
                ppzcWord->store(nullptr, std::memory_order_relaxed);
                return;
            }
            // The word is in the dictionary already: replacing a value never allocates.
            (void)ostrdictStore(gpstrdictTrace, pzcWord, reinterpret_cast<uintptr_t>(pfile));
        } else {
            pfile = reinterpret_cast<FILE*>(ulValue);
        }
        pulState->store(reinterpret_cast<uintptr_t>(pfile), std::memory_order_release);
    }
    flockfile(pfile);
    if (iFlags & OMSGS_PREFIXED)
        std::fprintf(pfile, "%6.6i ", gulTimeLine.fetch_add(1));
    std::vfprintf(pfile, pzcFormat, args);
    funlockfile(pfile);
#else
    if (!_msgsLookUp(ppzcWord, pulState, false))
        return;
    _msgsSendTrace(pzcWord, (iFlags & OMSGS_PREFIXED) ? OMSGS_TYPE_TRACE : OMSGS_TYPE_RAW, pzcFormat, args);
#endif
}

void omsgsTrace3(omsgsWord* ppzcWord, omsgsState* pulState, int iFlags, const char* pzcFormat, ...) noexcept
{
    va_list args;
    va_start(args, pzcFormat);
    omsgsTraceIntern(ppzcWord, pulState, iFlags, pzcFormat, args);
    va_end(args);
}

void omsgsDebug2(omsgsWord* ppzcWord, omsgsState* pulState, const char* pzcFormat, va_list args) noexcept
{
#ifdef ZAL_LIBZALNET
    (void)ppzcWord;
    (void)pulState;
    (void)pzcFormat;
    (void)args;
#else
    const char* pzcWord = ppzcWord->load(std::memory_order_relaxed);
    if (pzcWord == nullptr || !_msgsLookUp(ppzcWord, pulState, true))
        return;
    _msgsSendTrace(pzcWord, OMSGS_TYPE_TRACE, pzcFormat, args);
#endif
}

void omsgsDebug3(omsgsWord* ppzcWord, omsgsState* pulState, const char* pzcFormat, ...) noexcept
{
    if (ppzcWord->load(std::memory_order_relaxed) == nullptr)
        return;
    va_list args;
    va_start(args, pzcFormat);
    omsgsDebug2(ppzcWord, pulState, pzcFormat, args);
    va_end(args);
}

bool omsgsIsSelected(const char* pzcWord) noexcept
{
#ifdef ZAL_LIBZALNET
    (void)pzcWord;
    return false;
#else
    if (pzcWord == nullptr || pzcWord[0] == '\0')
        return false;
    pthread_mutex_lock(&gmutexFMTEDO);
    bool boSelected = gpstrdictTrace != nullptr &&
                      ostrdictLoadFixed(gpstrdictTrace, pzcWord, static_cast<int32_t>(_msgsWordLength(pzcWord))) != 0;
    pthread_mutex_unlock(&gmutexFMTEDO);
    return boSelected;
#endif
}

void omsgsTraceTo(const char* pzcWord, const char* pzcFormat, ...) noexcept
{
#ifdef ZAL_LIBZALNET
    (void)pzcWord;
    (void)pzcFormat;
#else
    if (pzcWord == nullptr || pzcWord[0] == '\0')
        return;
    // The server keeps the same selection, made before it was forked: a line
    // it would drop is neither formatted nor posted.
    if (!omsgsIsSelected(pzcWord))
        return;
    va_list args;
    va_start(args, pzcFormat);
    _msgsSendTrace(pzcWord, OMSGS_TYPE_RAW, pzcFormat, args);
    va_end(args);
#endif
}

void omsgsSinkWrite(const omsgsSink& sink, const char* pzcFormat, ...) noexcept
{
    char acLine[160];
    va_list args;
    va_start(args, pzcFormat);
    std::vsnprintf(acLine, sizeof acLine, pzcFormat, args);
    va_end(args);
    if (sink.pfile != nullptr)
        std::fputs(acLine, sink.pfile);
    else
        omsgsTraceTo(sink.pzcWord, "%s", acLine);
}

void omsgsTraceFlushIntern(const char* pzcWord) noexcept
{
#ifdef ZAL_LIBZALNET
    (void)pzcWord;
#else
    if (pzcWord == nullptr || pzcWord[0] == '\0')
        return;
    pthread_mutex_lock(&gmutexSync);
    omsgsMessage* pmsg = _msgsTraceRecord(pzcWord, OMSGS_TYPE_FLUSH);
    pmsg->acText[0] = '\0';
    // A flush that the queue refuses loses no line: the server writes its files as it goes.
    (void)omsgsPostMessage(pmsg, 0);
    pthread_mutex_unlock(&gmutexSync);
#endif
}

void omsgsTraceInIntern(const char* pzcFunction) noexcept
{
    omsgsDebug("%-39.40s--> \n", pzcFunction);
}

void omsgsTraceOutIntern(const char* pzcFunction, int iResult) noexcept
{
    omsgsDebug("%-39.40s<-- 0x%x \n", pzcFunction, static_cast<unsigned>(iResult));
}

// Entry or exit line with an optional formatted addition. The addition is
// formatted on its own first, so that neither the function name nor a cut of
// the combined text is ever read as a format.
static void _msgsDebugCall(const char* pzcFunction, const char* pzcArrow, const char* pzcFormat, va_list args)
{
    if (pzcFormat == nullptr) {
        if (pzcArrow[0] == '-')
            omsgsDebug("%-39.40s--> \n", pzcFunction);
        else
            omsgsDebug("%-39.40s<--\n", pzcFunction);
        return;
    }
    char acAddition[MSGS_CALL_ADDITION];
    std::vsnprintf(acAddition, sizeof(acAddition), pzcFormat, args);
    omsgsDebug("%-39.40s%s %s\n", pzcFunction, pzcArrow, acAddition);
}

void omsgsDebugInIntern(const char* pzcFunction, const char* pzcFormat, va_list args) noexcept
{
    _msgsDebugCall(pzcFunction, "-->", pzcFormat, args);
}

void omsgsDebugOutIntern(const char* pzcFunction, const char* pzcFormat, va_list args) noexcept
{
    _msgsDebugCall(pzcFunction, "<--", pzcFormat, args);
}

const char* omsgsShorten(const char* pzcPath) noexcept
{
    if (gboArianeExist != 1 || pzcPath == nullptr)
        return pzcPath;
    const char* pzcLast = std::strrchr(pzcPath, '\\');
    return pzcLast != nullptr ? pzcLast : pzcPath;
}

// ---------------------------------------------------------------------------
// The server's side.

// A trace file in the directory that every user shares: created anew under
// the name made unique from its template (mode 0600, never through a link),
// so that no other user can plant it or foresee its name. None on failure.
static FILE* _msgsOpenShared(char* pcTemplate) noexcept
{
    int iFd = mkostemp(pcTemplate, O_CLOEXEC);
    if (iFd < 0)
        return nullptr;
    FILE* pfile = fdopen(iFd, "w");
    if (pfile == nullptr) {
        int iErrno = errno;
        unlink(pcTemplate);
        close(iFd);
        errno = iErrno;
    }
    return pfile;
}

int _msgsTraceFileName(char* pcName, size_t ulSize, const char* pzcWord, int iPidMain, const char* pzcWorkDir) noexcept
{
    int iLen = pzcWorkDir != nullptr
                   ? std::snprintf(pcName, ulSize, "%s%s_%5.5i", pzcWorkDir, pzcWord, iPidMain)
                   : std::snprintf(pcName, ulSize, "%s%s_%5.5i.XXXXXX", MSGS_SHARED_TRACE_DIR, pzcWord, iPidMain);
    // A cut name would be another file: refuse it.
    if (iLen < 0 || static_cast<size_t>(iLen) >= ulSize || static_cast<size_t>(iLen) > MSGS_TRACE_NAME_MAX)
        return -1;
    return 0;
}

void _msgsOpenTraces(ostrdict* pstrdict, int iPidMain, const char* pzcWorkDir) noexcept
{
    if (pstrdict == nullptr)
        return;
    odictCursor cursor;
    uintptr_t ulKey, ulValue;
    // Only values change during the walk, which keeps the cursor valid.
    for (odictCursorInit(&cursor, pstrdict->pdict); odictCursorGet(&cursor, &ulKey, &ulValue);
         odictCursorNext(&cursor)) {
        if (ulValue != OMSGS_SELECTED)
            continue;
        char acName[MSGS_TRACE_NAME_MAX + 1];
        FILE* pfile = nullptr;
        if (_msgsTraceFileName(acName, sizeof(acName), reinterpret_cast<const char*>(ulKey), iPidMain, pzcWorkDir) != 0)
            pfile = nullptr;
        else if (pzcWorkDir != nullptr)
            pfile = _msgsOpenFile(acName, OMSGS_OPEN_TRUNCATE | OMSGS_OPEN_PRIVATE);
        else
            pfile = _msgsOpenShared(acName);
        // The key comes from the cursor: replacing a value never allocates.
        (void)odictStore(pstrdict->pdict, ulKey, reinterpret_cast<uintptr_t>(pfile));
    }
    odictCursorDestroy(&cursor);
}

void _msgsCloseTraces(ostrdict* pstrdict) noexcept
{
    if (pstrdict == nullptr)
        return;
    odictCursor cursor;
    uintptr_t ulKey, ulValue;
    for (odictCursorInit(&cursor, pstrdict->pdict); odictCursorGet(&cursor, &ulKey, &ulValue);
         odictCursorNext(&cursor)) {
        if (ulValue == 0 || ulValue == OMSGS_SELECTED)
            continue;
        std::fclose(reinterpret_cast<FILE*>(ulValue));
        // The key comes from the cursor: replacing a value never allocates.
        (void)odictStore(pstrdict->pdict, ulKey, 0);
    }
    odictCursorDestroy(&cursor);
}

int _msgsWriteTrace(ostrdict* pstrdict, omsgsMessage* pmsg, int* piCompteur, time_t tNow) noexcept
{
    pmsg->acFile[OMSGS_FILE_SIZE - 1] = '\0';
    pmsg->acText[OMSGS_TEXT_SIZE - 1] = '\0';
    if (pstrdict == nullptr || pmsg->acFile[0] == '\0')
        return 0;
    uintptr_t ulValue = ostrdictLoad(pstrdict, pmsg->acFile);
    if (ulValue == 0 || ulValue == OMSGS_SELECTED)
        return 0;
    FILE* pfile = reinterpret_cast<FILE*>(ulValue);
    if (pmsg->iType == OMSGS_TYPE_TRACE) {
        char acTime[9] = "";
        struct tm tmNow;
        if (localtime_r(&tNow, &tmNow) == nullptr || std::strftime(acTime, sizeof(acTime), "%H:%M:%S", &tmNow) == 0)
            acTime[0] = '\0';
        // Texts carry their own newline.
        std::fprintf(pfile, "%10.10i.%5.5i.%6.6i[%s] %s", pmsg->iPid, static_cast<int>(pmsg->ulThread), *piCompteur,
                     acTime, pmsg->acText);
        (*piCompteur)++;
        return 1;
    }
    if (pmsg->iType == OMSGS_TYPE_RAW) {
        std::fputs(pmsg->acText, pfile);
        return 1;
    }
    return 0;
}
