// Issuing of numbered messages: formatting, the deferred stack, posting to the
// run's queue or, while there is none, writing in this process, and the print
// output. The library build (ZAL_LIBZALNET) has no queue and takes no lock: its
// messages go to the print output when one is open, else to the system log.
#include "omsgs.h"
#include "omsgs_int.h"
#include "otools.h"

#include "oassert.h"
#include "ofail.h"
#include "omsgs_table.h"
#include "ostack.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/msg.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

int gmsgid = -1;
int gboDefered = 0;
ostack* gpstackMessage = nullptr;
// The formatting buffer of messages issued in this process, and its size;
// the program build fills it under gmutexFMTEDO.
struct _msgsBuffer
{
    char* pac = nullptr;
    uint32_t ulSize = 0;
};
static _msgsBuffer gbufferMsgs;
char* gmsgsSysout = nullptr;
FILE* gpfileSysPrint = nullptr;
pid_t gpidMsgsServer = -1;
// Usable before the module starts: start-up defers messages before that.
pthread_mutex_t gmutexFMTEDO = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t gmutexSync = PTHREAD_MUTEX_INITIALIZER;

// Set once this process issued an E, S or F message, or took a child's code of
// severity 8 or more (the child explained it): the end of a run that fails
// then needs no message of its own.
static std::atomic<int> gboErrorIssued{0};

// Without a server: set once a line of this process's print output was lost
// (the end of the module tells it); gboPrintDropping holds until the print
// output is opened again, so that no line is written after a gap.
static std::atomic<int> gboLinesLost{0};
static std::atomic<int> gboPrintDropping{0};

// Held messages that memory refused to keep: the flush says how many.
static std::atomic<uint32_t> gulHeldLost{0};

static constexpr uint32_t MSGS_BUFFER_FIRST = 1024;
static constexpr uint32_t MSGS_STACK_FIRST = 20;

#ifndef ZAL_LIBZALNET
namespace {
// Holds a module mutex for the time of a scope.
struct _msgsLock
{
    pthread_mutex_t* pmutex;
    explicit _msgsLock(pthread_mutex_t* p) : pmutex(p) { pthread_mutex_lock(pmutex); }
    ~_msgsLock() { pthread_mutex_unlock(pmutex); }
    _msgsLock(const _msgsLock&) = delete;
    _msgsLock& operator=(const _msgsLock&) = delete;
};
} // namespace

// Formats into a record's text, cut at 3,999 characters; returns the length.
static uint32_t _msgsFormatRecord(char* pcText, const char* pzcFormat, va_list args) noexcept
{
    int iLen = std::vsnprintf(pcText, OMSGS_TEXT_SIZE, pzcFormat, args);
    if (iLen < 0) {
        pcText[0] = '\0';
        return 0;
    }
    return std::min<uint32_t>(static_cast<uint32_t>(iLen), OMSGS_TEXT_MAX);
}
#endif

// Makes the formatting buffer hold at least ulSize bytes; it never shrinks.
[[nodiscard]] static int _msgsGrowBuffer(uint32_t ulSize) noexcept
{
    if (gbufferMsgs.pac != nullptr && gbufferMsgs.ulSize >= ulSize)
        return 1;
    char* pcNew = static_cast<char*>(std::realloc(gbufferMsgs.pac, ulSize));
    if (pcNew == nullptr)
        return gbufferMsgs.pac != nullptr;
    gbufferMsgs.pac = pcNew;
    gbufferMsgs.ulSize = ulSize;
    return 1;
}

// Formats into the shared formatting buffer. The buffer grows until the text
// fits or holds 3,999 characters, so that a deferred message is cut where the
// same message issued at once would be, not at the buffer's first size.
// Returns the text length, or -1 when no buffer can be had.
static int _msgsFormatBuffer(const char* pzcFormat, va_list args) noexcept
{
    uint32_t ulFormatLen = static_cast<uint32_t>(std::min<size_t>(std::strlen(pzcFormat), OMSGS_TEXT_MAX));
    if (!_msgsGrowBuffer(std::max(MSGS_BUFFER_FIRST, ulFormatLen + 1)))
        return -1;
    va_list argsAgain;
    va_copy(argsAgain, args);
    int iLen = std::vsnprintf(gbufferMsgs.pac, gbufferMsgs.ulSize, pzcFormat, args);
    if (iLen >= static_cast<int>(gbufferMsgs.ulSize) && gbufferMsgs.ulSize <= OMSGS_TEXT_MAX &&
        _msgsGrowBuffer(std::min<uint32_t>(static_cast<uint32_t>(iLen), OMSGS_TEXT_MAX) + 1))
        iLen = std::vsnprintf(gbufferMsgs.pac, gbufferMsgs.ulSize, pzcFormat, argsAgain);
    va_end(argsAgain);
    if (iLen < 0) {
        gbufferMsgs.pac[0] = '\0';
        return 0;
    }
    return std::min(iLen, static_cast<int>(gbufferMsgs.ulSize) - 1);
}

static int _msgsWriteHere(FILE* pfile, const char* pcText, size_t ulLen) noexcept;

#ifdef ZAL_LIBZALNET
// Writes a text to the print output when one is open, else to the system log.
static void _msgsWriteOut(const char* pcText, uint32_t ulLen) noexcept
{
    if (gpfileSysPrint != nullptr) {
        // A lost line is told and kept for the module's end.
        (void)_msgsWriteHere(gpfileSysPrint, pcText, ulLen);
        return;
    }
    openlog("db2zal", LOG_PID, LOG_DAEMON);
    syslog(LOG_ERR, "%.*s", static_cast<int>(ulLen), pcText);
    closelog();
}
#endif

// Issues a finished text at once: a message line, or written out in the library.
static void _msgsIssueText(const char* pcText, uint32_t ulLen) noexcept
{
    ulLen = std::min(ulLen, OMSGS_TEXT_MAX);
#ifdef ZAL_LIBZALNET
    _msgsWriteOut(pcText, ulLen);
#else
    omsgsMessage msg;
    omsgsInitRecord(&msg, OMSGS_TYPE_MESSAGE);
    std::memcpy(msg.acText, pcText, ulLen);
    msg.acText[ulLen] = '\0';
    // The queue is the only way to the server: a message it refuses cannot be told either.
    (void)omsgsPostMessage(&msg, ulLen);
#endif
}

// True for a format whose identifier (its first word, "VRKU331E") ends with
// the letter of an error, a severe error or a failure.
static bool _msgsIsError(const char* pzcFormat) noexcept
{
    size_t ulLen = std::strcspn(pzcFormat, " \n");
    if (ulLen < 4 || ulLen > 12 || std::strncmp(pzcFormat, "VRK", 3) != 0)
        return false;
    char c = pzcFormat[ulLen - 1];
    if (c != 'E' && c != 'S' && c != 'F')
        return false;
    // Notices with an error's letter: the SELECT goes on through DB2.
    static const char* const apzcNotices[] = {"VRKU364E", "VRKU380E", "VRKU386E"};
    for (const char* pzc : apzcNotices)
        if (ulLen == 8 && std::strncmp(pzcFormat, pzc, 8) == 0)
            return false;
    return true;
}

int omsgsErrorIssued() noexcept
{
    return gboErrorIssued.load();
}

void omsgsNoteErrorIssued() noexcept
{
    gboErrorIssued.store(1);
}

void omsgsFMTEDO(const char* pzcFormat, ...) noexcept
{
    // An identifier without a text is never issued.
    OASSERT(pzcFormat != nullptr);
    if (pzcFormat == nullptr)
        return;
    if (_msgsIsError(pzcFormat))
        gboErrorIssued.store(1);
    char* pcTranslated;
    const char* pzcUsed = _msgsTranslate(pzcFormat, &pcTranslated, true);
    va_list args;
    va_start(args, pzcFormat);
#ifdef ZAL_LIBZALNET
    int iLen = _msgsFormatBuffer(pzcUsed, args);
    if (iLen >= 0) {
        if (gboDefered)
            omsgsStack(gbufferMsgs.pac, static_cast<uint32_t>(iLen));
        else
            _msgsWriteOut(gbufferMsgs.pac, static_cast<uint32_t>(iLen));
    } else if (gboDefered) {
        gulHeldLost.fetch_add(1, std::memory_order_relaxed);
    }
#else
    if (gboDefered) {
        _msgsLock lock(&gmutexFMTEDO);
        int iLen = _msgsFormatBuffer(pzcUsed, args);
        if (iLen >= 0)
            omsgsStack(gbufferMsgs.pac, static_cast<uint32_t>(iLen));
        else
            gulHeldLost.fetch_add(1, std::memory_order_relaxed);
    } else {
        omsgsMessage msg;
        omsgsInitRecord(&msg, OMSGS_TYPE_MESSAGE);
        uint32_t ulLen = _msgsFormatRecord(msg.acText, pzcUsed, args);
        // The queue is the only way to the server: a message it refuses cannot be told either.
        (void)omsgsPostMessage(&msg, ulLen);
    }
#endif
    va_end(args);
    std::free(pcTranslated);
}

void omsgsPrint(const char* pcText, uint32_t ulLen) noexcept
{
    if (pcText == nullptr)
        return;
    if (ulLen > 12 && _msgsIsError(pcText))
        gboErrorIssued.store(1);
    if (gboDefered)
        omsgsStack(pcText, ulLen);
    else
        _msgsIssueText(pcText, ulLen);
}

int omsgsSetDefered(int boMode) noexcept
{
    int boOld = gboDefered;
    gboDefered = boMode;
    return boOld;
}

void omsgsStack(const char* pcText, uint32_t ulLen) noexcept
{
    if (gpstackMessage == nullptr) {
        gpstackMessage = ostackCreate(MSGS_STACK_FIRST);
        if (gpstackMessage == nullptr) {
            gulHeldLost.fetch_add(1, std::memory_order_relaxed);
            return;
        }
    }
    char* pcCopy = static_cast<char*>(std::malloc(static_cast<size_t>(ulLen) + 1));
    if (pcCopy == nullptr) {
        gulHeldLost.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    std::memcpy(pcCopy, pcText, ulLen);
    pcCopy[ulLen] = '\0';
    if (!ostackPush(gpstackMessage, pcCopy)) {
        std::free(pcCopy);
        gulHeldLost.fetch_add(1, std::memory_order_relaxed);
    }
}

// Frees a deferred stack with the texts it owns.
static void _msgsFreeStack(ostack* pstack) noexcept
{
    uint32_t ulCount = ostackGetCount(pstack);
    for (uint32_t ul = 0; ul < ulCount; ul++)
        std::free(ostackGetAt(pstack, ul));
    ostackDestroy(pstack);
}

void omsgsFlushDefered() noexcept
{
    ostack* pstack = gpstackMessage;
    if (pstack != nullptr) {
        // Slot 0 is the oldest: the order of issue.
        uint32_t ulCount = ostackGetCount(pstack);
        for (uint32_t ul = 0; ul < ulCount; ul++) {
            const char* pzcText = static_cast<const char*>(ostackGetAt(pstack, ul));
            _msgsIssueText(pzcText, static_cast<uint32_t>(strnlen(pzcText, OMSGS_TEXT_MAX)));
        }
        _msgsFreeStack(pstack);
        gpstackMessage = nullptr;
    }
    // A message that could not be held is gone; that it is gone is told at
    // once, since holding this one could fail as well.
    uint32_t ulLost = gulHeldLost.exchange(0, std::memory_order_relaxed);
    if (ulLost != 0) {
        int boWas = omsgsSetDefered(0);
        char acWhat[64];
        std::snprintf(acWhat, sizeof acWhat, "HOLDING %u MESSAGE%s", ulLost, ulLost == 1 ? "" : "S");
        (void)orcNoMemory(0, acWhat);
        (void)omsgsSetDefered(boWas);
    }
}

ostack* omsgsExportDefered() noexcept
{
    ostack* pstack = gpstackMessage;
    gpstackMessage = nullptr;
    return pstack;
}

void omsgsRestaureDefered(ostack* pstack) noexcept
{
    if (gpstackMessage != nullptr && gpstackMessage != pstack)
        _msgsFreeStack(gpstackMessage);
    gpstackMessage = pstack;
}

// Keeps a copy of the print-output file name for this process.
[[nodiscard]] static int _msgsSetSysout(const char* pzcName) noexcept
{
    char* pcCopy = nullptr;
    if (pzcName != nullptr && (pcCopy = strdup(pzcName)) == nullptr)
        return 8;
    std::free(gmsgsSysout);
    gmsgsSysout = pcCopy;
    return 0;
}

int omsgsInitMessageFileName(const char* pzcName) noexcept
{
    size_t ulLen = pzcName != nullptr ? std::strlen(pzcName) : 0;
    // The server learns the name through one record's text.
    if (ulLen > OMSGS_TEXT_MAX) {
        errno = ENAMETOOLONG;
        return 8;
    }
#ifndef ZAL_LIBZALNET
    if (gmsgid != -1) {
        // The server can only fall back to its print output when it cannot
        // open the file: the name is tried here, where the caller learns why.
        if (ulLen > 0) {
            FILE* pfile = _msgsOpenFile(pzcName, OMSGS_OPEN_APPEND);
            if (pfile == nullptr)
                return 8;
            std::fclose(pfile);
        }
        omsgsMessage msg;
        omsgsInitRecord(&msg, OMSGS_TYPE_SYSPRINT);
        if (ulLen > 0)
            std::memcpy(msg.acText, pzcName, ulLen);
        msg.acText[ulLen] = '\0';
        // A server that cannot take the name keeps its print output, where the lines still go.
        (void)omsgsPostMessage(&msg, static_cast<uint32_t>(ulLen));
        return 0;
    }
#endif
    if (_msgsSetSysout(pzcName) != 0)
        return 8;
#ifdef ZAL_LIBZALNET
    return omsgsOpenSysprint();
#else
    return gpfileSysPrint != nullptr ? omsgsOpenSysprint() : 0;
#endif
}

int omsgsOpenSysprint() noexcept
{
    omsgsCloseSysprint();
    gboPrintDropping.store(0);
    if (gmsgsSysout == nullptr) {
        gpfileSysPrint = stderr;
        return 0;
    }
    gpfileSysPrint = _msgsOpenFile(gmsgsSysout, OMSGS_OPEN_APPEND);
    return gpfileSysPrint != nullptr ? 0 : 8;
}

void omsgsCloseSysprint() noexcept
{
    if (gpfileSysPrint != nullptr && gpfileSysPrint != stderr)
        std::fclose(gpfileSysPrint);
    gpfileSysPrint = nullptr;
}

void omsgsInitRecord(omsgsMessage* pmsg, int32_t iType) noexcept
{
    pmsg->mtype = 1;
    pmsg->iType = iType;
    pmsg->iPid = 0;
    pmsg->ulThread = 0;
    std::memset(pmsg->acFile, 0, sizeof(pmsg->acFile));
}

void omsgsPostFromHandler(const char* pcText, uint32_t ulLen) noexcept
{
    omsgsMessage msg;
    omsgsInitRecord(&msg, OMSGS_TYPE_MESSAGE);
    ulLen = std::min(ulLen, OMSGS_TEXT_MAX);
    std::memcpy(msg.acText, pcText, ulLen);
    msg.acText[ulLen] = '\0';
    omsgsNoteErrorIssued();
    // The queue is the only way to the server: a message it refuses cannot be told either.
    (void)omsgsPostMessage(&msg, ulLen);
}

#ifndef ZAL_LIBZALNET
// Whether the run's server still serves: a zombie that kill() finds does not.
static bool _msgsServerAlive() noexcept
{
    return gpidMsgsServer <= 0 || otoolsProcessAlive(gpidMsgsServer);
}

// A message line that the server can no longer print.
static void _msgsToStandardError(const omsgsMessage* pmsg) noexcept
{
    if (pmsg->mtype == 1 && pmsg->iType == OMSGS_TYPE_MESSAGE)
        std::fwrite(pmsg->acText, 1, strnlen(pmsg->acText, OMSGS_TEXT_MAX), stderr);
}
#endif

int omsgsServerGone() noexcept
{
#ifndef ZAL_LIBZALNET
    return gmsgid != -1 && !_msgsServerAlive();
#else
    return 0;
#endif
}

void _msgsTellPrintLost(const char* pzcName, bool boPrintIsStderr, int iErrno) noexcept
{
    char acText[OMSGS_TEXT_SIZE];
    std::snprintf(acText, sizeof acText, vrku347e, "write", pzcName != nullptr ? pzcName : "standard error",
                  std::strerror(iErrno));
    if (!boPrintIsStderr && std::fputs(acText, stderr) >= 0 && std::fflush(stderr) == 0)
        return;
    openlog("db2zal", LOG_PID, LOG_DAEMON);
    syslog(LOG_ERR, "%s", acText);
    closelog();
}

// This process's print output took no more lines: said once.
static void _msgsLinesLostHere(FILE* pfile, int iErrno) noexcept
{
    gboLinesLost.store(1);
    if (gboPrintDropping.exchange(1) != 0)
        return;
    _msgsTellPrintLost(pfile != stderr ? gmsgsSysout : nullptr, pfile == stderr, iErrno);
}

int omsgsPostMessage(omsgsMessage* pmsg, uint32_t ulLen) noexcept
{
    OASSERT(ulLen <= OMSGS_TEXT_MAX);
    ulLen = std::min(ulLen, OMSGS_TEXT_MAX);
#ifndef ZAL_LIBZALNET
    if (gmsgid != -1) {
        // The NUL (or one spare byte of a payload) travels too.
        size_t ulSend = OMSGS_HEADER_SIZE + ulLen + 1;
        // A full queue whose server died would hold the sender for ever.
        while (msgsnd(gmsgid, pmsg, ulSend, IPC_NOWAIT) != 0) {
            if (errno == EINTR)
                continue;
            // A queue that is gone takes no line: standard error still does.
            if (errno == EIDRM || errno == EINVAL) {
                _msgsToStandardError(pmsg);
                return -1;
            }
            if (errno != EAGAIN)
                return -1;
            if (!_msgsServerAlive()) {
                _msgsToStandardError(pmsg);
                errno = EPIPE;
                return -1;
            }
            struct timespec ts = {0, 5000000L};
            nanosleep(&ts, nullptr);
        }
        return 0;
    }
#endif
    pmsg->acText[OMSGS_TEXT_SIZE - 1] = '\0';
    // Only texts meant for the server's outputs are written here; control
    // records and return codes carry payloads, not text.
    bool boText = pmsg->iType == OMSGS_TYPE_MESSAGE || pmsg->iType == OMSGS_TYPE_TRACE || pmsg->iType == OMSGS_TYPE_RAW;
    FILE* pfile = gpfileSysPrint;
    if (pmsg->mtype != 1 || !boText || pfile == nullptr)
        return 0;
    return _msgsWriteHere(pfile, pmsg->acText, strnlen(pmsg->acText, OMSGS_TEXT_MAX));
}

// Writes a line to this process's own print output. After a line is lost the
// later ones are dropped, not written after a gap, until the print output is
// opened again. 0, or -1 for a line not written.
static int _msgsWriteHere(FILE* pfile, const char* pcText, size_t ulLen) noexcept
{
    if (gboPrintDropping.load() != 0)
        return -1;
    errno = 0;
    if (std::fwrite(pcText, 1, ulLen, pfile) != ulLen || std::fflush(pfile) != 0) {
        _msgsLinesLostHere(pfile, errno != 0 ? errno : EIO);
        return -1;
    }
    return 0;
}

bool _msgsTakeLinesLost() noexcept
{
    gboPrintDropping.store(0);
    return gboLinesLost.exchange(0) != 0;
}

#ifdef ZAL_LIBZALNET
int omsgsDestroyModule(pid_t pidServer) noexcept
{
    (void)pidServer;
    int iResult = _msgsTakeLinesLost() ? OMSGS_E_PRINT : 0;
    omsgsDestroyTraceSelection();
    omsgsInitLanguage(nullptr, nullptr);
    return iResult;
}
#endif

void omsgsInitSynchro() noexcept
{
#ifndef ZAL_LIBZALNET
    pthread_mutex_init(&gmutexSync, nullptr);
    pthread_mutex_init(&gmutexFMTEDO, nullptr);
#endif
}

void omsgsDestroySynchro() noexcept
{
#ifndef ZAL_LIBZALNET
    pthread_mutex_destroy(&gmutexFMTEDO);
    pthread_mutex_destroy(&gmutexSync);
#endif
}

void omsgsCONSOLE(const char* pzcFormat, ...) noexcept
{
    if (pzcFormat == nullptr)
        return;
    va_list args;
    va_start(args, pzcFormat);
#ifndef ZAL_LIBZALNET
    pthread_mutex_lock(&gmutexFMTEDO);
#endif
    int iLen = _msgsFormatBuffer(pzcFormat, args);
    if (iLen >= 0) {
        openlog("db2zal", LOG_PID, LOG_DAEMON);
        syslog(LOG_ERR, "%s", gbufferMsgs.pac);
        closelog();
    }
#ifndef ZAL_LIBZALNET
    pthread_mutex_unlock(&gmutexFMTEDO);
#endif
    va_end(args);
}

// The assertion reporter of the message module. The report bypasses deferred
// mode, since the process aborts before any flush.
static void _msgsAssertReport(const char* pzcExpr, const char* pzcFile, int iLine)
{
    char acWhat[OMSGS_TEXT_SIZE];
    std::snprintf(acWhat, sizeof(acWhat), "Assertion failed: \"%s\", file %s, line %d", pzcExpr, pzcFile, iLine);
    omsgsMessage msg;
    omsgsInitRecord(&msg, OMSGS_TYPE_MESSAGE);
    int iLen = std::snprintf(msg.acText, sizeof(msg.acText), vrk0666f, acWhat);
    uint32_t ulLen = iLen < 0 ? 0 : std::min<uint32_t>(static_cast<uint32_t>(iLen), OMSGS_TEXT_MAX);
#ifdef ZAL_LIBZALNET
    _msgsWriteOut(msg.acText, ulLen);
#else
    if ((gmsgid != -1 || gpfileSysPrint != nullptr) && omsgsPostMessage(&msg, ulLen) == 0)
        return;
    std::fputs(msg.acText, stderr);
    std::fflush(stderr);
#endif
}

void omsgsInstallAssertReporter() noexcept
{
    oassertSetReporter(_msgsAssertReport);
}

FILE* _msgsOpenFile(const char* pzcPath, int iMode) noexcept
{
    if (pzcPath == nullptr || pzcPath[0] == '\0')
        return nullptr;
    int iFlags = O_WRONLY | O_NOFOLLOW | O_CLOEXEC | ((iMode & OMSGS_OPEN_APPEND) ? O_APPEND : 0);
    mode_t mode = (iMode & OMSGS_OPEN_PRIVATE) ? 0600 : 0666;
    int fd = open(pzcPath, iFlags | O_CREAT | O_EXCL, mode);
    if (fd < 0 && errno == EEXIST) {
        // Non-blocking so that a planted FIFO cannot hold the open.
        fd = open(pzcPath, iFlags | O_NONBLOCK);
        if (fd < 0)
            return nullptr;
        struct stat st;
        bool boOk = fstat(fd, &st) == 0;
        if (boOk && (iMode & OMSGS_OPEN_TRUNCATE))
            boOk = S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1 && ftruncate(fd, 0) == 0;
        else if (boOk)
            boOk = S_ISREG(st.st_mode) || S_ISCHR(st.st_mode);
        if (boOk)
            boOk = fcntl(fd, F_SETFL, iFlags & O_APPEND) == 0;
        if (!boOk) {
            close(fd);
            // Not a file of ours to write: the reason the caller reports.
            errno = EACCES;
            return nullptr;
        }
    }
    if (fd < 0)
        return nullptr;
    FILE* pfile = fdopen(fd, (iMode & OMSGS_OPEN_APPEND) ? "a" : "w");
    if (pfile == nullptr)
        close(fd);
    return pfile;
}
