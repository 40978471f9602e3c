// The daemon's side of one connection: reads the requests one after the other
// and serves them on this host (partition list, control texts, runs of the
// unload program, a switch to an instance owner, reads of one open file, the
// configuration file). Runs single-threaded in the connection's own process.
// A peer decides neither which program runs nor which files hold its messages,
// output and credentials: those are the daemon's own, created exclusively in a
// directory private to the connection and removed with it. Only a peer that
// proved the installation's key is served; every length, count and wait that
// a peer chooses is bounded.
#include "vrksocket.h"
#include "vrksocket_int.h"

#include "obytes.h"
#include "ochar.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "vrk3config.h"
#include "vrk3dbdir.h"
#include "vrk3tools.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <climits>
#include <linux/close_range.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <grp.h>
#include <memory>
#include <new>
#include <poll.h>
#include <pwd.h>
#include <string>
#include <strings.h>
#include <utility>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// State of one connection.
struct _socketConn
{
    int iSocket;
    const ptSOCKETsession* psession; // none: a test daemon's unchecked connection
    int iTimeout;                    // seconds a request may take to come
    std::string strDir;              // private directory, made when first needed
    const char* pzcDirWhy = nullptr; // why it could not be made, when no errno says it
    unsigned uSerial = 0;            // names the files made in it
    uint64_t ullControlBytes = 0;    // of the control text coming in chunks
    ptCmdDesc desc;
    int iFile = -1;                        // opened by request 7
    std::string strControl;                // control file, empty for none
    bool boControlOwned = false;           // a temporary file of the daemon's
    int iControlFd = -1;                   // open while request-13 chunks arrive
    bool boChunkFailed = false;            // the current chunked text could not be stored
    bool boSwitched = false;               // request 5 took an instance owner's identity
    std::string strHome;                   // the home of the instance it took
    std::vector<std::string> vecInstances; // the instances of that home
    bool boListed = false;                 // files holds what the connection may read
    dbdirFiles files;
    int iResult = 0;
    bool boLost = false; // a reply did not go out: the peer cannot follow the conversation
    char** ppzcError;
    std::unique_ptr<char[]> pcBlock; // kTCPIP_MSG_BIG bytes for requests 8 and 16
};

constexpr size_t SOCKET_LINE_BUFFER = SOCKET_LINE_PIECE + 1;

} // namespace

// ---------------------------------------------------------------------------
// Replies.

// An error reply formatted from a numbered message; its send's result becomes
// the connection's result.
static void _vSOCKETerrorReply(_socketConn* pconn, const char* pzcText)
{
    pconn->iResult = _iSOCKETsendErrorWithVersion(pconn->iSocket, SOCKET_VERSION, pzcText);
}

#define SOCKET_ERROR_REPLY(pconn, ...) \
    do { \
        char acErrorText[SOCKET_MSG_SMALL]; \
        omsgsToString(acErrorText, sizeof acErrorText, 1208, __VA_ARGS__); \
        _vSOCKETerrorReply(pconn, acErrorText); \
    } while (0)

static void _vSOCKETnetworkError(_socketConn* pconn)
{
    SOCKET_ERROR_REPLY(pconn, vrku389e, toolsGetError(-1));
}

// A reply that did not go out: the peer, gone or not reading, is told if it
// can be, and the connection ends after the request.
static void _vSOCKETreplyLost(_socketConn* pconn)
{
    std::string strWhy = std::string("a reply did not reach it: ") + toolsGetError(-1);
    _vSOCKETnetworkError(pconn);
    _vSOCKETsetError(pconn->ppzcError, strWhy.c_str());
    pconn->iResult = 16;
    pconn->boLost = true;
}

// Sends one framed reply; a failed send is answered with VRKU389E. 0 or -1.
[[nodiscard]] static int _iSOCKETreply(_socketConn* pconn, int32_t iCode, const void* pvPayload, uint32_t ulLength)
{
    if (_iSOCKETsendMessage(pconn->iSocket, iCode, pvPayload, ulLength) != 0) {
        _vSOCKETreplyLost(pconn);
        return -1;
    }
    pconn->iResult = 0;
    return 0;
}

[[nodiscard]] static int _iSOCKETreplyFields(_socketConn* pconn, std::initializer_list<uint32_t> fields)
{
    uint8_t aucPayload[16];
    size_t ulOffset = 0;
    for (uint32_t ulField : fields) {
        put_be32(std::span<uint8_t>(aucPayload), ulOffset, ulField);
        ulOffset += 4;
    }
    return _iSOCKETreply(pconn, SOCKET_REPLY_DONE, aucPayload, static_cast<uint32_t>(ulOffset));
}

// A raw block with its tag.
static int _iSOCKETsendRawReply(_socketConn* pconn, const char* pcBytes, size_t ulLength)
{
    if (_iSOCKETsendRaw(pconn->iSocket, pcBytes, ulLength) != 0) {
        _vSOCKETreplyLost(pconn);
        return -1;
    }
    pconn->iResult = 0;
    return 0;
}

// ---------------------------------------------------------------------------
// Code pages.

// The bytes converted from one CCSID into another; false when they do not convert.
static bool _boSOCKETconvert(const char* pcBytes, size_t ulLength, uint16_t usFrom, uint16_t usTo, std::string* pstrOut)
{
    // Released however the copy ends, also when memory refuses it.
    std::unique_ptr<ochar, void (*)(ochar*)> pochar(ocharCreateFromFixed(pcBytes, static_cast<int>(ulLength), usFrom),
                                                    ocharDestroy);
    if (pochar == nullptr || ocharConvert(pochar.get(), usTo) != 0)
        return false;
    pstrOut->assign(ocharGetBuffer(pochar.get()), static_cast<size_t>(pochar->iSizeUsed));
    return true;
}

// A piece of a text file without its trailing newline.
static size_t _ulSOCKETchomp(char* pcLine)
{
    size_t ulLen = std::strlen(pcLine);
    if (ulLen > 0 && pcLine[ulLen - 1] == '\n')
        pcLine[--ulLen] = '\0';
    return ulLen;
}

// ---------------------------------------------------------------------------
// Requests.

// The home directory that "insthomes" gives the instance; false when it gives
// none. Read where it lies: memory never makes an instance unknown.
static bool _boSOCKETinstanceHome(const char* pzcInstance, std::string* pstrHome)
{
    size_t ulLen = 0;
    const char* pc = configFindItemInLst(configGetParam(nullptr, "insthomes"), pzcInstance, &ulLen);
    if (pc == nullptr)
        return false;
    pstrHome->assign(pc, ulLen);
    return true;
}

// One converted line of the partition list; false when the request ended.
static bool _boSOCKETsendNodeLine(_socketConn* pconn, const char* pcLine, size_t ulLen)
{
    std::string strUtf8;
    if (!_boSOCKETconvert(pcLine, ulLen, gconfig.gccsidMixed, 1208, &strUtf8)) {
        SOCKET_ERROR_REPLY(pconn, vrku388e, 1208, 1);
        return false;
    }
    return _iSOCKETreply(pconn, SOCKET_REPLY_LINE, strUtf8.data(), static_cast<uint32_t>(strUtf8.size())) == 0;
}

// An open that a signal interrupts is made again, so that no handler's
// signal fails a request.
static int _iSOCKETopenAt(int iDirFd, const char* pzcPath, int iFlags, mode_t mode = 0)
{
    int iFd;
    do
        iFd = openat(iDirFd, pzcPath, iFlags, mode);
    while (iFd < 0 && errno == EINTR);
    return iFd;
}

// A file of someone else's opened for reading by the daemon: a regular
// file with no other name (a hard link), never reached through a link in its
// own name, and, unless the owner is -1, that user's. None with errno (EACCES
// for a file that is not such).
static FILE* _pfileSOCKETplainFile(const std::string& strPath, uid_t uidOwner)
{
    int iFd = _iSOCKETopenAt(AT_FDCWD, strPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (iFd < 0)
        return nullptr;
    struct stat st;
    if (fstat(iFd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
        (uidOwner != static_cast<uid_t>(-1) && st.st_uid != uidOwner)) {
        close(iFd);
        errno = EACCES;
        return nullptr;
    }
    FILE* pfile = fdopen(iFd, "r");
    if (pfile == nullptr)
        close(iFd);
    return pfile;
}

// The instance's partition list, read as the daemon's user but shown to any
// peer: only a plain file of the home's owner, so that no one's link hands
// out a file of root's. None with errno (ENOENT when there is no file).
static FILE* _pfileSOCKETnodeList(const std::string& strHome, const std::string& strPath)
{
    struct stat stHome;
    if (stat(strHome.c_str(), &stHome) != 0)
        return nullptr;
    return _pfileSOCKETplainFile(strPath, stHome.st_uid);
}

static void _vSOCKETnodes(_socketConn* pconn)
{
    const char* pzcInstance = pconn->desc.pcPayload != nullptr ? pconn->desc.pcPayload : "";
    std::string strHome;
    if (!_boSOCKETinstanceHome(pzcInstance, &strHome)) {
        SOCKET_ERROR_REPLY(pconn, vrku316e, pzcInstance);
        return;
    }
    std::string strPath = strHome + "/sqllib/db2nodes.cfg";
    FILE* pfile = _pfileSOCKETnodeList(strHome, strPath);
    if (pfile == nullptr && errno != ENOENT) {
        SOCKET_ERROR_REPLY(pconn, vrku347e, "open", strPath.c_str(),
                           errno == EACCES || errno == ELOOP ? "not a plain file of the instance owner's"
                                                             : toolsGetError(-1));
        return;
    }
    if (pfile == nullptr) {
        char acLine[SOCKET_LINE_BUFFER];
        char acHost[100] = {};
        // A line without a host would send the peer to no partition and still report success.
        if (toolsGetHostName(acHost, sizeof acHost) != 0 || acHost[0] == '\0') {
            SOCKET_ERROR_REPLY(pconn, vrku347e, "gethostname", strPath.c_str(), "this host has no name to give");
            return;
        }
        int iLen = std::snprintf(acLine, sizeof acLine, "0 %s 0", acHost);
        // A reply that cannot be sent has lost its peer, which reports the broken connection itself.
        if (_boSOCKETsendNodeLine(pconn, acLine, static_cast<size_t>(std::max(iLen, 0))))
            (void)_iSOCKETreply(pconn, SOCKET_REPLY_DONE, nullptr, 0);
        return;
    }
    char acLine[SOCKET_LINE_BUFFER];
    bool boOk = true;
    while (boOk && std::fgets(acLine, sizeof acLine, pfile) != nullptr) {
        _ulSOCKETchomp(acLine);
        toolsUniformBlankStr(acLine);
        toolsAllTrimStr(acLine);
        if (acLine[0] != '\0')
            boOk = _boSOCKETsendNodeLine(pconn, acLine, std::strlen(acLine));
    }
    std::fclose(pfile);
    // A reply that cannot be sent has lost its peer, which reports the broken connection itself.
    if (boOk)
        (void)_iSOCKETreply(pconn, SOCKET_REPLY_DONE, nullptr, 0);
}

// ---------------------------------------------------------------------------
// The connection's private directory.

// The connection's directory, for its removal when a signal ends the process.
static char _acSOCKETconnectionDir[TOOLS_NAME_SIZE];

// Removes a directory tree without following a symbolic link anywhere in it
// (a run's directory belongs to the run's user while the run goes on); false
// when the directory is still there.
static bool _boSOCKETremoveTree(int iParentFd, const char* pzcName, int iDepth)
{
    int iFd = _iSOCKETopenAt(iParentFd, pzcName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (iFd >= 0) {
        DIR* pdir = fdopendir(iFd);
        if (pdir == nullptr) {
            close(iFd);
        } else {
            while (struct dirent* pent = readdir(pdir)) {
                if (std::strcmp(pent->d_name, ".") == 0 || std::strcmp(pent->d_name, "..") == 0)
                    continue;
                // A subdirectory that stays fails its parent's removal, which tells.
                if (unlinkat(iFd, pent->d_name, 0) != 0 && errno == EISDIR && iDepth < 16)
                    (void)_boSOCKETremoveTree(iFd, pent->d_name, iDepth + 1);
            }
            closedir(pdir);
        }
    }
    return unlinkat(iParentFd, pzcName, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

// A run's directory lies in the connection's, whose removal tells when it fails.
static void _vSOCKETremoveRunDir(const std::string& strPath)
{
    (void)_boSOCKETremoveTree(AT_FDCWD, strPath.c_str(), 0);
}

// The connection's directory, named in the log when it cannot go: the next
// start of the daemon removes it.
static void _vSOCKETremoveConnectionPath(const std::string& strPath)
{
    if (!_boSOCKETremoveTree(AT_FDCWD, strPath.c_str(), 0))
        omsgsFMTEDO(vrku347e, "unlink", strPath.c_str(), toolsGetError(-1));
}

// Makes the connection's directory on first need: $TMPDIR (or /tmp), a name
// no one can guess, made exclusively, mode 0711 so that the user of a run
// reaches the files handed to it by name and no one lists or replaces them.
static bool _boSOCKETprivateDir(_socketConn* pconn)
{
    if (!pconn->strDir.empty())
        return true;
    pconn->pzcDirWhy = nullptr;
    const char* pzcBase = std::getenv("TMPDIR");
    if (pzcBase == nullptr || pzcBase[0] != '/' || std::strlen(pzcBase) > TOOLS_NAME_SIZE - 64)
        pzcBase = "/tmp";
    // The name carries the serving process, so that a daemon starting later
    // knows a directory left by a process that no longer runs.
    std::string strTemplate = std::string(pzcBase) + "/" + SOCKET_DIR_PREFIX + std::to_string(getpid()) + ".XXXXXX";
    // The daemon's files of a connection are reached by their names, as root:
    // a way to them that another user may change could lead those names,
    // and the modes and owners set on them, anywhere.
    std::string strWhy;
    int iBase = toolsOpenTrustedDir(pzcBase, false, &strWhy);
    if (iBase < 0) {
        // The peer learns that the daemon refused, its log where and why.
        int iErrno = errno;
        omsgsFMTEDO(vrku347e, "mkdtemp", pzcBase, strWhy.c_str());
        if (iErrno == EPERM)
            pconn->pzcDirWhy = "the daemon's directory for connections is not safe; its log says why";
        errno = iErrno;
        return false;
    }
    close(iBase);
    if (mkdtemp(strTemplate.data()) == nullptr)
        return false;
    if (chmod(strTemplate.c_str(), 0711) != 0) {
        rmdir(strTemplate.c_str());
        return false;
    }
    // Moved, not copied: nothing made here can be left unrecorded.
    pconn->strDir = std::move(strTemplate);
    std::snprintf(_acSOCKETconnectionDir, sizeof _acSOCKETconnectionDir, "%s", pconn->strDir.c_str());
    return true;
}

void vSOCKETremoveConnectionDir()
{
    // On the way out of a signal: nothing is allocated or issued here.
    if (_acSOCKETconnectionDir[0] != '\0')
        (void)_boSOCKETremoveTree(AT_FDCWD, _acSOCKETconnectionDir, 0);
    _acSOCKETconnectionDir[0] = '\0';
}

int iSOCKETsweepConnectionDirs(const char* pzcBase)
{
    DIR* pdir = opendir(pzcBase);
    if (pdir == nullptr)
        return 0;
    int iSwept = 0;
    size_t ulPrefix = std::strlen(SOCKET_DIR_PREFIX);
    while (struct dirent* pent = readdir(pdir)) {
        if (std::strncmp(pent->d_name, SOCKET_DIR_PREFIX, ulPrefix) != 0)
            continue;
        char* pcEnd = nullptr;
        long lPid = std::strtol(pent->d_name + ulPrefix, &pcEnd, 10);
        if (pcEnd == pent->d_name + ulPrefix || *pcEnd != '.' || lPid <= 0 ||
            (kill(static_cast<pid_t>(lPid), 0) == 0 || errno != ESRCH))
            continue;
        (void)_boSOCKETremoveTree(dirfd(pdir), pent->d_name, 0);
        iSwept++;
    }
    closedir(pdir);
    return iSwept;
}

// A path of the connection's private directory as an error reply names it:
// the peer learns what failed, never where the daemon keeps its files.
static std::string _strSOCKETshown(const _socketConn* pconn, const std::string& strPath)
{
    if (pconn->strDir.empty() || strPath.compare(0, pconn->strDir.size(), pconn->strDir) != 0)
        return strPath;
    return "<the connection's directory>" + strPath.substr(pconn->strDir.size());
}

// Why a file of the connection's directory could not be made.
static const char* _pzcSOCKETfileError(const _socketConn* pconn)
{
    return pconn->pzcDirWhy != nullptr ? pconn->pzcDirWhy : toolsGetError(-1);
}

// A new file of the daemon's in the private directory (mode 0600, made
// exclusively, never through a link): its descriptor and path, or -1.
[[nodiscard]] static int _iSOCKETcreatePrivate(_socketConn* pconn, const char* pzcKind, std::string* pstrPath)
{
    if (!_boSOCKETprivateDir(pconn)) {
        *pstrPath = "<the connection's directory>";
        return -1;
    }
    *pstrPath = pconn->strDir + "/" + pzcKind + "." + std::to_string(pconn->uSerial++);
    return _iSOCKETopenAt(AT_FDCWD, pstrPath->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

// Forgets the control file, removing it when it is the daemon's own.
static void _vSOCKETforgetControl(_socketConn* pconn)
{
    if (pconn->iControlFd != -1) {
        close(pconn->iControlFd);
        pconn->iControlFd = -1;
    }
    if (pconn->boControlOwned && !pconn->strControl.empty())
        unlink(pconn->strControl.c_str());
    pconn->strControl.clear();
    pconn->boControlOwned = false;
    pconn->boChunkFailed = false;
    pconn->ullControlBytes = 0;
}

// Starts a new temporary control file of the daemon's (mode 0600); the open
// descriptor, or -1 after an error reply.
[[nodiscard]] static int _iSOCKETnewControl(_socketConn* pconn)
{
    _vSOCKETforgetControl(pconn);
    int iFd = _iSOCKETcreatePrivate(pconn, "control", &pconn->strControl);
    if (iFd == -1) {
        SOCKET_ERROR_REPLY(pconn, vrku347e, "toolsCreateFile", _strSOCKETshown(pconn, pconn->strControl).c_str(),
                           _pzcSOCKETfileError(pconn));
        pconn->strControl.clear();
        return -1;
    }
    pconn->boControlOwned = true;
    return iFd;
}

static bool _boSOCKETwriteAll(int iFd, const char* pc, size_t ulLength)
{
    while (ulLength > 0) {
        ssize_t lWritten = write(iFd, pc, ulLength);
        if (lWritten < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        pc += lWritten;
        ulLength -= static_cast<size_t>(lWritten);
    }
    return true;
}

static void _vSOCKETcontrolText(_socketConn* pconn)
{
    int iFd = _iSOCKETnewControl(pconn);
    if (iFd == -1)
        return;
    std::string strHost;
    const char* pcText = pconn->desc.pcPayload != nullptr ? pconn->desc.pcPayload : "";
    if (!_boSOCKETconvert(pcText, static_cast<size_t>(pconn->desc.iLength), 1208, gconfig.gccsidMixed, &strHost)) {
        close(iFd);
        SOCKET_ERROR_REPLY(pconn, vrku388e, gconfig.gccsidMixed, 3);
        return;
    }
    bool boWritten = _boSOCKETwriteAll(iFd, strHost.data(), strHost.size());
    int iErrno = errno;
    if (close(iFd) != 0 && boWritten) {
        boWritten = false;
        iErrno = errno;
    }
    if (!boWritten) {
        // A control text cut short must never reach a run.
        SOCKET_ERROR_REPLY(pconn, vrku347e, "write", _strSOCKETshown(pconn, pconn->strControl).c_str(),
                           toolsGetError(iErrno));
        _vSOCKETforgetControl(pconn);
        return;
    }
    // A reply that cannot be sent has lost its peer, which reports the broken connection itself.
    (void)_iSOCKETreply(pconn, SOCKET_REPLY_DONE, nullptr, 0);
}

// False when the connection ends.
static bool _boSOCKETchunk(_socketConn* pconn)
{
    // A control text larger than any real one is refused at once: it would
    // only fill the disk.
    pconn->ullControlBytes += static_cast<uint64_t>(pconn->desc.iLength);
    if (pconn->ullControlBytes > SOCKET_CONTROL_TEXT_MAX) {
        SOCKET_ERROR_REPLY(pconn, vrku347e, "write", _strSOCKETshown(pconn, pconn->strControl).c_str(),
                           toolsGetError(EFBIG));
        _vSOCKETforgetControl(pconn);
        return false;
    }
    // The first chunk of a text starts a new file; so does a chunk after a
    // completed text.
    if (pconn->iControlFd == -1 && !pconn->boChunkFailed) {
        uint64_t ullBytes = pconn->ullControlBytes;
        pconn->iControlFd = _iSOCKETnewControl(pconn);
        pconn->ullControlBytes = ullBytes;
        if (pconn->iControlFd == -1) {
            pconn->boChunkFailed = true;
            return true;
        }
    }
    if (pconn->desc.iLength == 0) {
        bool boFailed = pconn->boChunkFailed;
        if (pconn->iControlFd != -1 && close(pconn->iControlFd) != 0)
            boFailed = true;
        pconn->iControlFd = -1;
        pconn->boChunkFailed = false;
        pconn->ullControlBytes = 0;
        if (boFailed) {
            SOCKET_ERROR_REPLY(pconn, vrku347e, "write", _strSOCKETshown(pconn, pconn->strControl).c_str(),
                               toolsGetError(-1));
            _vSOCKETforgetControl(pconn);
            return true;
        }
    } else if (!pconn->boChunkFailed &&
               !_boSOCKETwriteAll(pconn->iControlFd, pconn->desc.pcPayload, static_cast<size_t>(pconn->desc.iLength))) {
        // Later chunks of this text are taken without being written; the text
        // is refused at its end.
        pconn->boChunkFailed = true;
    }
    // A reply that cannot be sent has lost its peer, which reports the broken connection itself.
    (void)_iSOCKETreply(pconn, SOCKET_REPLY_DONE, nullptr, 0);
    return true;
}

static void _vSOCKETcontrolName(_socketConn* pconn)
{
    const char* pzcPath = pconn->desc.pcPayload != nullptr ? pconn->desc.pcPayload : "";
    // The program of a run starts with the daemon's privileges and would read
    // the file before it takes its user's: a run reads only the control text
    // that the peer sent.
    SOCKET_ERROR_REPLY(pconn, vrku347e, "open", pzcPath, toolsGetError(EACCES));
}

// ---------------------------------------------------------------------------
// Runs.

// Becomes the run's user for good: its group, its own supplementary groups,
// then its user, real and effective alike; true when no way back to the
// daemon's user is left.
static bool _boSOCKETbecome(const struct passwd* ppw)
{
    if (geteuid() != 0)
        return geteuid() == ppw->pw_uid;
    if (setgid(ppw->pw_gid) != 0 || initgroups(ppw->pw_name, ppw->pw_gid) != 0 || setuid(ppw->pw_uid) != 0)
        return false;
    return setuid(0) != 0 && getuid() == ppw->pw_uid && geteuid() == ppw->pw_uid;
}

// Sends the signal to the program and everything it started: the process
// group of this connection when this process leads it (the program and its
// children stay in it), else the program alone, whose own handler ends its
// workers.
static void _vSOCKETsignalProgram(pid_t pid, int iSignal)
{
    if (getpgrp() != getpid()) {
        kill(pid, iSignal);
        return;
    }
    struct sigaction saIgnore = {}, saOld = {};
    saIgnore.sa_handler = SIG_IGN;
    sigemptyset(&saIgnore.sa_mask);
    sigaction(iSignal, &saIgnore, &saOld);
    kill(0, iSignal);
    sigaction(iSignal, &saOld, nullptr);
}

// Waits for the program; for a client that reads a status first, a sign of
// life goes out every third of the idle time while it runs. A run whose
// client is gone (its end closed, the connection broken, a sign of life that
// cannot be sent) has no one to report to, whichever request started it: the
// program is ended, and killed when it has not ended within the idle time.
// boStarted: the program runs (its exec went through). The wait status.
static int _iSOCKETwaitProgram(_socketConn* pconn, pid_t pid, bool boStarted, bool boAlive)
{
    int iStatus = 0;
    int iPidFd = boStarted ? static_cast<int>(syscall(SYS_pidfd_open, pid, 0)) : -1;
    if (iPidFd >= 0) {
        int iInterval = std::max(pconn->iTimeout * 1000 / 3, 1000);
        bool boEnding = false;
        for (;;) {
            // Only the end of the client's side is watched: a byte it sends
            // during the run waits unread.
            struct pollfd apfd[2] = {{iPidFd, POLLIN, 0}, {pconn->iSocket, POLLRDHUP, 0}};
            int iReady = poll(apfd, boEnding ? 1 : 2, boEnding ? std::max(pconn->iTimeout, 1) * 1000 : iInterval);
            if (iReady < 0 && errno != EINTR)
                break;
            if (iReady < 0)
                continue;
            if (apfd[0].revents != 0)
                break;
            if (boEnding) {
                _vSOCKETsignalProgram(pid, SIGKILL);
                break;
            }
            bool boGone = apfd[1].revents != 0;
            if (!boGone && boAlive && _iSOCKETsendMessage(pconn->iSocket, SOCKET_REPLY_ALIVE, nullptr, 0) != 0)
                boGone = true;
            if (boGone) {
                _vSOCKETsignalProgram(pid, SIGTERM);
                boEnding = true;
            }
        }
        close(iPidFd);
    }
    while (waitpid(pid, &iStatus, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return iStatus;
}

// Runs the unload program with the arguments and waits for it. Its wait
// status, or -1 with the system's error text when it cannot be started.
static int _iSOCKETstartProgram(_socketConn* pconn, std::vector<const char*>& vecArgs, const struct passwd* ppw,
                                const std::string& strRunDir, bool boAlive, char** ppzcError)
{
    const char* pzcTop = std::getenv("TOPZAL");
    if (pzcTop == nullptr) {
        _vSOCKETsetError(ppzcError, toolsGetError(ENOENT));
        return -1;
    }
    std::string strProgram = std::string(pzcTop) + "/bin/db2zal";
    std::string strOutDir;
    if (ochar* pochar = configGetParam(nullptr, "netoutdir"); pochar != nullptr)
        strOutDir.assign(ocharGetBuffer(pochar), static_cast<size_t>(pochar->iSizeUsed));
    vecArgs.insert(vecArgs.begin(), strProgram.c_str());
    vecArgs.push_back(nullptr);
    // An exec that fails reports its errno through a pipe closed on success.
    int aiPipe[2];
    if (pipe2(aiPipe, O_CLOEXEC) != 0) {
        _vSOCKETsetError(ppzcError, toolsGetError(-1));
        return -1;
    }
    pid_t pid = fork();
    if (pid == 0) {
        close(aiPipe[0]);
        // The program gets no descriptor of the daemon's: its standard ones
        // lead nowhere (with --inetd they are the connection) and no other
        // survives the exec.
        int iNull = open("/dev/null", O_RDWR);
        for (int iFd = 0; iFd <= 2; iFd++)
            if (iNull != iFd)
                dup2(iNull, iFd);
        if (iNull > 2)
            close(iNull);
        if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
            for (int iFd = 3; iFd < 65536; iFd++)
                fcntl(iFd, F_SETFD, FD_CLOEXEC);
        umask(077);
        // An ignored or blocked SIGPIPE of the daemon's caller would outlive
        // the exec: the program starts with the disposition of a new process
        // and decides for itself.
        signal(SIGPIPE, SIG_DFL);
        sigset_t setNone;
        sigemptyset(&setNone);
        sigprocmask(SIG_SETMASK, &setNone, nullptr);
        // The program starts as the run's user, in the run's directory, where
        // relative names of its files are taken and removed with it.
        // The program's output names stay in that directory or under the
        // installation's directory for remote output ("netoutdir").
        errno = 0;
        if (_boSOCKETbecome(ppw) && chdir(strRunDir.c_str()) == 0 &&
            setenv(SOCKET_REMOTE_OUTDIR_ENV, strOutDir.c_str(), 1) == 0)
            execv(strProgram.c_str(), const_cast<char* const*>(vecArgs.data()));
        int iErrno = errno != 0 ? errno : EPERM;
        // Without the reason the parent still sees the exit status 127, a failure.
        (void)!write(aiPipe[1], &iErrno, sizeof iErrno);
        _exit(127);
    }
    close(aiPipe[1]);
    if (pid < 0) {
        int iErrno = errno;
        close(aiPipe[0]);
        _vSOCKETsetError(ppzcError, toolsGetError(iErrno));
        return -1;
    }
    int iExecErrno = 0;
    ssize_t lGot;
    do {
        lGot = read(aiPipe[0], &iExecErrno, sizeof iExecErrno);
    } while (lGot < 0 && errno == EINTR);
    close(aiPipe[0]);
    int iStatus = _iSOCKETwaitProgram(pconn, pid, lGot == 0, boAlive);
    if (lGot == static_cast<ssize_t>(sizeof iExecErrno)) {
        _vSOCKETsetError(ppzcError, toolsGetError(iExecErrno));
        return -1;
    }
    return iStatus;
}

// True when the user owns the home directory that "insthomes" gives the
// instance of that name: a wrong entry hands no one else's files out.
static bool _boSOCKETownsInstanceHome(const char* pzcUser, uid_t uid)
{
    std::string strHome;
    if (!_boSOCKETinstanceHome(pzcUser, &strHome))
        return false;
    struct stat st;
    return stat(strHome.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid;
}

// True for an identity that a remote run may take: an instance owner (a user
// of "instusers", or an instance of "insthomes" owning its home) or a user
// that "netusers" names. Holding the key is not holding every account.
static bool _boSOCKETallowedIdentity(const char* pzcUser, uid_t uid)
{
    if (uid == 0)
        return false;
    std::vector<std::string> vecNames;
    for (const char* pzcKey : {"instusers", "netusers"}) {
        _vSOCKETlistItems(pzcKey, std::strcmp(pzcKey, "instusers") == 0, &vecNames);
        if (std::find(vecNames.begin(), vecNames.end(), pzcUser) != vecNames.end())
            return true;
    }
    return _boSOCKETownsInstanceHome(pzcUser, uid);
}

// The user a run takes: the identity that the peer names, one that the
// installation allows, whom the run's process becomes before the program
// starts. False after an error reply.
static bool _boSOCKETrunUser(_socketConn* pconn, const _socketRunArgs& args, struct passwd* ppwOut,
                             std::string* pstrName)
{
    char acHost[SOCKET_HOST_NAME_SIZE] = {};
    // The name only completes the message of an unknown user.
    (void)toolsGetHostName(acHost, sizeof acHost);
    const char* pzcName = args.boIdentity ? args.strIdentity.c_str() : "";
    struct passwd* ppw = args.boIdentity ? getpwnam(pzcName) : nullptr;
    if (ppw == nullptr) {
        SOCKET_ERROR_REPLY(pconn, vrku439e, pzcName, acHost);
        return false;
    }
    // After a switch the connection is that user's: a run takes no other.
    if (!_boSOCKETallowedIdentity(pzcName, ppw->pw_uid) || (pconn->boSwitched && ppw->pw_uid != geteuid())) {
        SOCKET_ERROR_REPLY(pconn, vrku328e, pzcName);
        return false;
    }
    *ppwOut = *ppw;
    *pstrName = pzcName;
    ppwOut->pw_name = pstrName->data();
    return true;
}

// The run's own directory in the private one, given to the run's user, who
// writes its message and output files there.
static bool _boSOCKETrunDir(_socketConn* pconn, uid_t uid, gid_t gid, std::string* pstrDir)
{
    if (!_boSOCKETprivateDir(pconn)) {
        *pstrDir = "<the connection's directory>";
        return false;
    }
    *pstrDir = pconn->strDir + "/run." + std::to_string(pconn->uSerial++);
    if (mkdir(pstrDir->c_str(), 0700) != 0)
        return false;
    if (geteuid() == 0 && chown(pstrDir->c_str(), uid, gid) != 0) {
        rmdir(pstrDir->c_str());
        return false;
    }
    return true;
}

// The run's message file, opened for reading as the daemon's file tools
// would, but never through a link the run's user may have put in its place,
// and only as a file of that user's: one moved there from elsewhere is not
// the daemon's to hand the peer.
static FILE* _pfileSOCKETrunMessages(const std::string& strPath, uid_t uidRun)
{
    return _pfileSOCKETplainFile(strPath, uidRun);
}

// Writes the author file (mode 0600, the daemon's): the user line and the
// password line, both always, since the program reads the user from the first
// line and the password from the second. False after an error reply.
static bool _boSOCKETauthorFile(_socketConn* pconn, const _socketRunArgs& args, const struct passwd* ppw,
                                const std::string& strRunDir, std::string* pstrPath)
{
    // The program reads it as the run's user, who removes it.
    *pstrPath = strRunDir + "/author";
    int iFd = _iSOCKETopenAt(AT_FDCWD, pstrPath->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool boOk = iFd != -1 && (geteuid() != 0 || fchown(iFd, ppw->pw_uid, ppw->pw_gid) == 0);
    if (boOk) {
        std::string strAuthor = args.strUser + "\n" + args.strPassword + "\n";
        boOk = _boSOCKETwriteAll(iFd, strAuthor.data(), strAuthor.size());
        explicit_bzero(strAuthor.data(), strAuthor.size());
        if (close(iFd) != 0)
            boOk = false;
    }
    if (!boOk) {
        SOCKET_ERROR_REPLY(pconn, vrku347e, "toolsCreateFile", _strSOCKETshown(pconn, *pstrPath).c_str(),
                           toolsGetError(-1));
        if (iFd != -1)
            unlink(pstrPath->c_str());
    }
    return boOk;
}

static void _vSOCKETrun(_socketConn* pconn)
{
    bool boStatusFirst = pconn->desc.iCode == SOCKET_REQ_RUN_STATUS;
    const char* pzcPayload = pconn->desc.pcPayload != nullptr ? pconn->desc.pcPayload : "";
    _socketRunArgs args;
    if (_iSOCKETreadRunOptions(pzcPayload, pconn->psession, &args) != 0) {
        SOCKET_ERROR_REPLY(pconn, vrku018e, args.strRefused.c_str());
        return;
    }
    struct passwd pw;
    std::string strUserName;
    if (!_boSOCKETrunUser(pconn, args, &pw, &strUserName))
        return;
    std::string strRunDir;
    if (!_boSOCKETrunDir(pconn, pw.pw_uid, pw.pw_gid, &strRunDir)) {
        SOCKET_ERROR_REPLY(pconn, vrku347e, "mkdir", _strSOCKETshown(pconn, strRunDir).c_str(),
                           _pzcSOCKETfileError(pconn));
        return;
    }
    // The control text becomes the run's user's to read once the program has
    // taken that user's identity.
    if (!pconn->strControl.empty() && geteuid() == 0 && chown(pconn->strControl.c_str(), pw.pw_uid, pw.pw_gid) != 0) {
        SOCKET_ERROR_REPLY(pconn, vrku347e, "chown", _strSOCKETshown(pconn, pconn->strControl).c_str(),
                           toolsGetError(-1));
        _vSOCKETremoveRunDir(strRunDir);
        return;
    }
    std::string strMessage = strRunDir + "/messages";
    std::string strOutput = strRunDir + "/output";
    std::string strAuthor;
    if ((args.boUser || args.boPassword) && !_boSOCKETauthorFile(pconn, args, &pw, strRunDir, &strAuthor)) {
        _vSOCKETremoveRunDir(strRunDir);
        return;
    }

    std::string strAuthorArg = "--author=" + strAuthor;
    std::string strIdentityArg = "--identity=" + args.strIdentity;
    std::vector<const char*> vecArgs = {"-m", strMessage.c_str()};
    for (const std::string& strOption : args.vecOptions)
        vecArgs.push_back(strOption.c_str());
    // A run for a peer unloads what lies on this host alone: it never goes
    // on to the daemons of further hosts, whatever the peer's options.
    if (std::find(args.vecOptions.begin(), args.vecOptions.end(), "--local") == args.vecOptions.end())
        vecArgs.push_back("--local");
    if (!strAuthor.empty())
        vecArgs.push_back(strAuthorArg.c_str());
    vecArgs.push_back(strIdentityArg.c_str());
    if (!pconn->strControl.empty()) {
        vecArgs.push_back("-f");
        vecArgs.push_back(pconn->strControl.c_str());
    }
    vecArgs.push_back("-o");
    vecArgs.push_back(strOutput.c_str());
    int iStatus = _iSOCKETstartProgram(pconn, vecArgs, &pw, strRunDir, boStatusFirst, pconn->ppzcError);

    // The program removes its author file; one that it never read goes here.
    if (!strAuthor.empty())
        unlink(strAuthor.c_str());
    _vSOCKETforgetControl(pconn);

    FILE* pfile = _pfileSOCKETrunMessages(strMessage, pw.pw_uid);
    if (pfile == nullptr) {
        SOCKET_ERROR_REPLY(pconn, vrku347e, "toolsOpenBFile", _strSOCKETshown(pconn, strMessage).c_str(),
                           toolsGetError(-1));
        _vSOCKETremoveRunDir(strRunDir);
        return;
    }
    bool boOk = true;
    if (boStatusFirst) {
        uint8_t aucStatus[4];
        put_be32(std::span<uint8_t>(aucStatus), 0, static_cast<uint32_t>(iStatus));
        boOk = _iSOCKETreply(pconn, SOCKET_REPLY_LINE, aucStatus, sizeof aucStatus) == 0;
    }
    char acLine[SOCKET_LINE_BUFFER];
    while (boOk && std::fgets(acLine, sizeof acLine, pfile) != nullptr) {
        size_t ulLen = _ulSOCKETchomp(acLine);
        if (boStatusFirst) {
            boOk = _iSOCKETreply(pconn, SOCKET_REPLY_LINE, acLine, static_cast<uint32_t>(ulLen)) == 0;
            continue;
        }
        std::string strUtf8;
        if (!_boSOCKETconvert(acLine, ulLen, gconfig.gccsidMixed, 1208, &strUtf8)) {
            SOCKET_ERROR_REPLY(pconn, vrku388e, 1208, 4);
            break;
        }
        boOk = _iSOCKETreply(pconn, SOCKET_REPLY_LINE, strUtf8.data(), static_cast<uint32_t>(strUtf8.size())) == 0;
    }
    std::fclose(pfile);
    _vSOCKETremoveRunDir(strRunDir);
    // A reply that cannot be sent has lost its peer, which reports the broken connection itself.
    if (boOk)
        (void)_iSOCKETreply(pconn, SOCKET_REPLY_DONE, nullptr, 0);
    else
        pconn->iResult = 16; // the client has lost lines: the session ends failed
}

// ---------------------------------------------------------------------------
// Identity and files.

// Takes the instance owner's identity; false when refused (the connection ends).
static bool _boSOCKETswitchUser(_socketConn* pconn)
{
    const char* pzcUser = pconn->desc.pcPayload != nullptr ? pconn->desc.pcPayload : "";
    std::string strHome;
    if (!_boSOCKETinstanceHome(pzcUser, &strHome)) {
        SOCKET_ERROR_REPLY(pconn, vrku316e, pzcUser);
        return false;
    }
    struct passwd* ppw = getpwnam(pzcUser);
    if (ppw == nullptr) {
        SOCKET_ERROR_REPLY(pconn, vrku316e, pzcUser);
        return false;
    }
    // The name must be an instance owner in truth: never the superuser, and
    // the owner of the home directory that the configuration gives the
    // instance. A wrong entry of "insthomes" hands no one else's files out.
    struct stat st;
    if (ppw->pw_uid == 0) {
        SOCKET_ERROR_REPLY(pconn, vrku328e, pzcUser);
        return false;
    }
    if (stat(strHome.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ppw->pw_uid) {
        SOCKET_ERROR_REPLY(pconn, vrku317e, pzcUser);
        return false;
    }
    // What the connection stored as root goes first: after the switch this
    // process could no longer remove it.
    _vSOCKETforgetControl(pconn);
    if (!pconn->strDir.empty()) {
        _vSOCKETremoveConnectionPath(pconn->strDir);
        pconn->strDir.clear();
        _acSOCKETconnectionDir[0] = '\0';
    }
    // Groups first: a process that keeps its old groups keeps their files.
    if (geteuid() == 0 && (setgid(ppw->pw_gid) != 0 || initgroups(pzcUser, ppw->pw_gid) != 0)) {
        _vSOCKETnetworkError(pconn);
        return false;
    }
    if (setuid(ppw->pw_uid) != 0) {
        _vSOCKETnetworkError(pconn);
        return false;
    }
    // The switch is for good: a process that could take its old user back
    // would not be limited by the new one.
    if (setuid(0) == 0 || geteuid() != ppw->pw_uid) {
        SOCKET_ERROR_REPLY(pconn, vrku328e, pzcUser);
        return false;
    }
    pconn->boSwitched = true;
    pconn->strHome = strHome;
    // The instances of that home: their database directories are the ones
    // the connection reads.
    std::vector<std::string> vecNames;
    _vSOCKETlistItems("insthomes", false, &vecNames);
    for (const std::string& strName : vecNames) {
        std::string strOther;
        if (_boSOCKETinstanceHome(strName.c_str(), &strOther) && strOther == strHome)
            pconn->vecInstances.push_back(strName);
    }
    // A reply that cannot be sent has lost its peer, which reports the broken connection itself.
    (void)_iSOCKETreply(pconn, SOCKET_REPLY_DONE, nullptr, 0);
    return true;
}

// Files a peer may read: regular files and block devices (containers of
// DMS tablespaces). A FIFO would block the open or the read for ever, a
// character device or socket never ends.
static bool _boSOCKETservable(const struct stat& st)
{
    return S_ISREG(st.st_mode) || S_ISBLK(st.st_mode);
}

// True when the resolved path is the resolved directory or lies beneath it.
static bool _boSOCKETbeneath(const std::string& strPath, const std::string& strDir)
{
    size_t ulLen = strDir.size();
    return ulLen > 0 && strPath.compare(0, ulLen, strDir) == 0 &&
           (strPath.size() == ulLen || strPath[ulLen] == '/' || strDir == "/");
}

// True when the resolved path lies beneath the directory (not itself resolved).
static bool _boSOCKETbeneathResolved(const std::string& strPath, const char* pzcDir)
{
    char acDir[PATH_MAX];
    return pzcDir != nullptr && realpath(pzcDir, acDir) != nullptr && _boSOCKETbeneath(strPath, acDir);
}

// The file a switched connection may read, with every link resolved: one
// beneath a partition's directory of the instance's databases, a container
// their control files name, or a file beneath an SMS container directory.
// The directories are listed at the first file the connection asks for, the
// containers only for a file outside them: most files a run reads lie
// beneath them, and each is read on a connection of its own. Nothing of the
// installation (the daemon's configuration and key), /proc or /sys is read
// whatever a control file says. False with errno.
static bool _boSOCKETdatabaseFile(_socketConn* pconn, const char* pzcName, std::string* pstrResolved)
{
    if (!pconn->boListed) {
        if (!dbdirInstanceFiles(pconn->strHome, pconn->vecInstances, geteuid(), &pconn->files)) {
            pconn->files = dbdirFiles();
            errno = ENOMEM;
            return false;
        }
        pconn->boListed = true;
    }
    char acReal[PATH_MAX];
    if (realpath(pzcName, acReal) == nullptr)
        return false;
    *pstrResolved = acReal;
    struct statfs stfs;
    bool boRefused = statfs(acReal, &stfs) != 0 || stfs.f_type == PROC_SUPER_MAGIC || stfs.f_type == SYSFS_MAGIC ||
                     _boSOCKETbeneathResolved(*pstrResolved, std::getenv("TOPZAL"));
    auto beneath = [&](const std::string& strDir) { return _boSOCKETbeneath(*pstrResolved, strDir); };
    dbdirFiles* pFiles = &pconn->files;
    if (!boRefused && std::none_of(pFiles->vecDirs.begin(), pFiles->vecDirs.end(), beneath)) {
        if (!pFiles->boContainers && !dbdirInstanceContainers(geteuid(), pFiles)) {
            pFiles->vecContainers.clear();
            errno = ENOMEM;
            return false;
        }
        boRefused = std::none_of(pFiles->vecContainers.begin(), pFiles->vecContainers.end(), beneath);
    }
    if (boRefused)
        errno = EACCES;
    return !boRefused;
}

// Opens the resolved name for reading, through no link that appeared since.
static int _iSOCKETopenResolved(const std::string& strResolved, int iFlags)
{
    struct open_how how = {};
    how.flags = static_cast<uint64_t>(iFlags | O_CLOEXEC);
    how.resolve = RESOLVE_NO_SYMLINKS;
    return static_cast<int>(syscall(SYS_openat2, AT_FDCWD, strResolved.c_str(), &how, sizeof how));
}

static void _vSOCKETfileStatus(_socketConn* pconn)
{
    obytes payload(reinterpret_cast<const uint8_t*>(pconn->desc.pcPayload), static_cast<size_t>(pconn->desc.iLength));
    if (pconn->desc.iLength < 4) {
        // A reply that cannot be sent has lost its peer, which reports the broken connection itself.
        (void)_iSOCKETreplyFields(pconn, {static_cast<uint32_t>(-1), 0});
        return;
    }
    int32_t iBlockSize = static_cast<int32_t>(get_be32(payload, 0));
    const char* pzcName = pconn->desc.pcPayload + 4;
    // Files are reported only to a connection that took an instance owner's
    // identity, never with the daemon's own.
    if (!pconn->boSwitched) {
        // A reply that cannot be sent has lost its peer, which reports the broken connection itself.
        (void)_iSOCKETreplyFields(pconn, {static_cast<uint32_t>(-2), 0});
        return;
    }
    if (iBlockSize <= 0) {
        // A reply that cannot be sent has lost its peer, which reports the broken connection itself.
        (void)_iSOCKETreplyFields(pconn, {static_cast<uint32_t>(-1), 0});
        return;
    }
    struct stat stFirst;
    std::string strResolved;
    int iFile = -1;
    if (!_boSOCKETdatabaseFile(pconn, pzcName, &strResolved) || stat(strResolved.c_str(), &stFirst) != 0 ||
        !_boSOCKETservable(stFirst))
        errno = errno == EACCES ? EACCES : ENOENT;
    else
        iFile = _iSOCKETopenResolved(strResolved, O_RDONLY | O_NONBLOCK);
    if (iFile < 0) {
        int32_t iStatus = errno == EACCES ? -2 : -1;
        // A reply that cannot be sent has lost its peer, which reports the broken connection itself.
        (void)_iSOCKETreplyFields(pconn, {static_cast<uint32_t>(iStatus), 0});
        return;
    }
    int64_t llBlocks = 0;
    struct stat st;
    bool boStat = fstat(iFile, &st) == 0;
    close(iFile);
    if (boStat) {
        int64_t llSize = S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 2147483647;
        llBlocks = std::min<int64_t>(llSize / iBlockSize, INT32_MAX);
    }
    // A reply that cannot be sent has lost its peer, which reports the broken connection itself.
    (void)_iSOCKETreplyFields(pconn, {0, static_cast<uint32_t>(llBlocks)});
}

// False when the connection ends.
static bool _boSOCKETopen(_socketConn* pconn)
{
    const char* pzcName = pconn->desc.pcPayload != nullptr ? pconn->desc.pcPayload : "";
    if (!pconn->boSwitched) {
        SOCKET_ERROR_REPLY(pconn, vrku347e, "open", pzcName, toolsGetError(EACCES));
        return false;
    }
    struct stat st;
    std::string strResolved;
    if (!_boSOCKETdatabaseFile(pconn, pzcName, &strResolved) && (errno == EACCES || errno == ENOMEM)) {
        if (errno == ENOMEM) {
            SOCKET_ERROR_REPLY(pconn, vrku347e, "open", pzcName, toolsGetError(ENOMEM));
            return false;
        }
        // A file of the catalog that could not be read may be why.
        std::string strWhy = "not a file of the instance's databases";
        if (!pconn->files.strWhy.empty())
            strWhy += "; " + pconn->files.strWhy;
        SOCKET_ERROR_REPLY(pconn, vrku347e, "open", pzcName, strWhy.c_str());
        return false;
    }
    if (strResolved.empty() || stat(strResolved.c_str(), &st) != 0) {
        SOCKET_ERROR_REPLY(pconn, vrku347e, "stat", pzcName, toolsGetError(-1));
        return false;
    }
    if (!_boSOCKETservable(st)) {
        SOCKET_ERROR_REPLY(pconn, vrku347e, "open", pzcName, toolsGetError(EINVAL));
        return false;
    }
    int64_t llSize = S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : INT64_MAX;
    // Never blocked by what the name leads to now: it is checked again open.
    int iFile = _iSOCKETopenResolved(strResolved, O_RDONLY | O_NONBLOCK);
    if (iFile >= 0 && (fstat(iFile, &st) != 0 || !_boSOCKETservable(st) ||
                       fcntl(iFile, F_SETFL, fcntl(iFile, F_GETFL) & ~O_NONBLOCK) != 0)) {
        close(iFile);
        iFile = -1;
        errno = EINVAL;
    }
    if (iFile < 0) {
        SOCKET_ERROR_REPLY(pconn, vrku347e, "open", pzcName, toolsGetError(-1));
        return false;
    }
    if (pconn->iFile != -1)
        close(pconn->iFile);
    pconn->iFile = iFile;
    // A reply that cannot be sent has lost its peer, which reports the broken connection itself.
    (void)_iSOCKETreplyFields(
        pconn, {static_cast<uint32_t>(static_cast<uint64_t>(llSize) >> 32), static_cast<uint32_t>(llSize)});
    return true;
}

// Reads exactly the bytes asked, less only at the end of the file: the count,
// or -1.
static ssize_t _lSOCKETreadFull(int iFile, char* pcBuffer, size_t ulLength)
{
    size_t ulRead = 0;
    while (ulRead < ulLength) {
        ssize_t lGot = read(iFile, pcBuffer + ulRead, ulLength - ulRead);
        if (lGot < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (lGot == 0)
            break;
        ulRead += static_cast<size_t>(lGot);
    }
    return static_cast<ssize_t>(ulRead);
}

static bool _boSOCKETioError(_socketConn* pconn, int iErrno)
{
    SOCKET_ERROR_REPLY(pconn, vrku390e, toolsGetError(iErrno));
    return false;
}

// A block that its file refused: the peer, which waits for the block's raw
// bytes, cannot read the reason, so the daemon's log names the file and the
// call too, and the connection ends failed.
static bool _boSOCKETblockError(_socketConn* pconn, const char* pzcCall, int iErrno)
{
    char acLink[32], acFile[PATH_MAX];
    std::snprintf(acLink, sizeof acLink, "/proc/self/fd/%d", pconn->iFile);
    ssize_t lLen = readlink(acLink, acFile, sizeof acFile - 1);
    acFile[lLen > 0 ? lLen : 0] = '\0';
    omsgsFMTEDO(vrku347e, pzcCall, lLen > 0 ? acFile : "the opened file", toolsGetError(iErrno));
    (void)_boSOCKETioError(pconn, iErrno);
    pconn->iResult = 16;
    return false;
}

// False when the connection ends.
static bool _boSOCKETreadBlock(_socketConn* pconn)
{
    if (pconn->desc.iLength < 8)
        return _boSOCKETioError(pconn, EINVAL);
    obytes payload(reinterpret_cast<const uint8_t*>(pconn->desc.pcPayload), static_cast<size_t>(pconn->desc.iLength));
    int32_t lBufferSize = static_cast<int32_t>(get_be32(payload, 0));
    int32_t lBlock = static_cast<int32_t>(get_be32(payload, 4));
    if (lBufferSize < 1 || static_cast<uint32_t>(lBufferSize) > kTCPIP_MSG_BIG)
        return _boSOCKETioError(pconn, EINVAL);
    if (pconn->iFile == -1)
        return _boSOCKETioError(pconn, EBADF);
    if (lBlock >= 0 && lseek(pconn->iFile, static_cast<off_t>(lBufferSize) * lBlock, SEEK_SET) < 0)
        return _boSOCKETblockError(pconn, "lseek", errno);
    ssize_t lGot = _lSOCKETreadFull(pconn->iFile, pconn->pcBlock.get(), static_cast<size_t>(lBufferSize));
    if (lGot < 0)
        return _boSOCKETblockError(pconn, "read", errno);
    // Only the bytes read go out: nothing of an earlier block, and no made-up
    // bytes past the end of the file that the client would take for data. A
    // short block ends the connection, so the client sees it fail.
    _iSOCKETsendRawReply(pconn, pconn->pcBlock.get(), static_cast<size_t>(lGot));
    return lGot == lBufferSize;
}

static void _vSOCKETposition(_socketConn* pconn)
{
    if (pconn->desc.iLength < 12) {
        _boSOCKETioError(pconn, EINVAL);
        return;
    }
    obytes payload(reinterpret_cast<const uint8_t*>(pconn->desc.pcPayload), static_cast<size_t>(pconn->desc.iLength));
    int32_t lPageSize = static_cast<int32_t>(get_be32(payload, 0));
    int32_t lPageNum = static_cast<int32_t>(get_be32(payload, 4));
    int32_t lOffset = static_cast<int32_t>(get_be32(payload, 8));
    if (lPageNum > 0 || lOffset > 0) {
        off_t llPosition = static_cast<off_t>(lPageSize) * lPageNum + lOffset;
        if (pconn->iFile == -1 || lseek(pconn->iFile, llPosition, SEEK_SET) < 0) {
            _boSOCKETioError(pconn, pconn->iFile == -1 ? EBADF : errno);
            return;
        }
    }
    // A reply that cannot be sent has lost its peer, which reports the broken connection itself.
    (void)_iSOCKETreply(pconn, SOCKET_REPLY_DONE, nullptr, 0);
}

// True when the client has closed its end or the connection broke.
static bool _boSOCKETpeerGone(int iSocket)
{
    struct pollfd pfd = {iSocket, POLLRDHUP, 0};
    return poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// False when the connection ends.
static bool _boSOCKETsearch(_socketConn* pconn)
{
    if (pconn->desc.iLength < 16)
        return _boSOCKETioError(pconn, EINVAL);
    obytes payload(reinterpret_cast<const uint8_t*>(pconn->desc.pcPayload), static_cast<size_t>(pconn->desc.iLength));
    int32_t lBufferSize = static_cast<int32_t>(get_be32(payload, 0));
    int32_t lCount = static_cast<int32_t>(get_be32(payload, 4));
    uint16_t usCCSID = static_cast<uint16_t>(get_be32(payload, 8) & 0xFFFF);
    uint32_t ulNameLen = get_be32(payload, 12);
    // The search reads at most SOCKET_SEARCH_BYTES_MAX, so that a device
    // without end (or a client gone) never keeps the connection's process busy.
    // Each record costs a conversion and a compare besides its bytes: small
    // records count as SOCKET_SEARCH_RECORD_COST bytes each.
    uint64_t ullCost = std::max<uint64_t>(static_cast<uint64_t>(std::max(lBufferSize, 0)), SOCKET_SEARCH_RECORD_COST);
    if (lBufferSize < 1 || static_cast<uint32_t>(lBufferSize) > kTCPIP_MSG_BIG ||
        ulNameLen > static_cast<uint32_t>(pconn->desc.iLength) - 16 || lCount < 0 ||
        static_cast<uint64_t>(lCount) * ullCost > SOCKET_SEARCH_BYTES_MAX)
        return _boSOCKETioError(pconn, EINVAL);
    if (pconn->iFile == -1)
        return _boSOCKETioError(pconn, EBADF);
    ochar* pocharWanted = ocharCreateFromFixed(pconn->desc.pcPayload + 16, static_cast<int>(ulNameLen), 1208);
    if (pocharWanted == nullptr)
        return _boSOCKETioError(pconn, ENOMEM);
    char* pcRecord = pconn->pcBlock.get();
    bool boFound = false;
    for (int32_t l = 0; l < lCount && !boFound; l++) {
        if (l % 1024 == 1023 && _boSOCKETpeerGone(pconn->iSocket)) {
            ocharDestroy(pocharWanted);
            return false;
        }
        ssize_t lGot = _lSOCKETreadFull(pconn->iFile, pcRecord, static_cast<size_t>(lBufferSize));
        if (lGot < 0) {
            int iErrno = errno;
            ocharDestroy(pocharWanted);
            return _boSOCKETioError(pconn, iErrno);
        }
        if (lGot < lBufferSize)
            break;
        obytes record(reinterpret_cast<const uint8_t*>(pcRecord), static_cast<size_t>(lBufferSize));
        if (lBufferSize <= 10 || static_cast<int16_t>(get_be16(record, 8)) < 0)
            continue;
        size_t ulName = strnlen(pcRecord + 10, static_cast<size_t>(lBufferSize - 10));
        ochar* pocharName = ocharCreateFromFixed(pcRecord + 10, static_cast<int>(ulName), usCCSID);
        if (pocharName != nullptr && ocharConvert(pocharName, 1208) == 0 &&
            ocharCompare(pocharName, pocharWanted, 0x20) == 0)
            boFound = true;
        ocharDestroy(pocharName);
    }
    ocharDestroy(pocharWanted);
    // A reply that cannot be sent has lost its peer, which reports the broken connection itself.
    if (_iSOCKETreplyFields(pconn, {boFound ? 1u : 0u}) == 0 && boFound)
        _iSOCKETsendRawReply(pconn, pcRecord, static_cast<size_t>(lBufferSize));
    return true;
}

// True for a "key = value" line whose key another host of the instance
// needs to reach this one: never the key file, the daemon's limits, the users
// it serves or any other local setting.
static bool _boSOCKETsharedKey(const char* pzcLine)
{
    static const char* const apzcShared[] = {"db2instance", "db2dbdft",    "instusers",  "insthomes",
                                             "nettohosts",  "use_netname", "doubledelim"};
    size_t ulKey = std::strcspn(pzcLine, " \t=");
    for (const char* pzcKey : apzcShared)
        if (std::strlen(pzcKey) == ulKey && strncasecmp(pzcLine, pzcKey, ulKey) == 0)
            return std::strchr(pzcLine + ulKey, '=') != nullptr;
    return false;
}

static void _vSOCKETconfigFile(_socketConn* pconn)
{
    char* pzcPath = configGetFileName();
    if (pzcPath == nullptr) {
        SOCKET_ERROR_REPLY(pconn, "%s", vrku399e);
        return;
    }
    uint32_t ulRc = 0;
    FILE* pfile = toolsOpenBFile(pzcPath, &ulRc, 0);
    if (pfile == nullptr) {
        SOCKET_ERROR_REPLY(pconn, vrku347e, "toolsOpenBFile", pzcPath, toolsGetError(-1));
        std::free(pzcPath);
        return;
    }
    std::free(pzcPath);
    char acLine[SOCKET_LINE_BUFFER];
    while (std::fgets(acLine, sizeof acLine, pfile) != nullptr) {
        _ulSOCKETchomp(acLine);
        toolsAllTrimStr(acLine);
        // The rest of the file is for this host alone.
        if (acLine[0] == '[')
            break;
        if (!_boSOCKETsharedKey(acLine))
            continue;
        std::string strUtf8;
        if (!_boSOCKETconvert(acLine, std::strlen(acLine), gconfig.gccsidMixed, 1208, &strUtf8)) {
            SOCKET_ERROR_REPLY(pconn, vrku388e, 1208, 2);
            break;
        }
        if (_iSOCKETreply(pconn, SOCKET_REPLY_LINE, strUtf8.data(), static_cast<uint32_t>(strUtf8.size())) != 0)
            break;
    }
    std::fclose(pfile);
    // A reply that cannot be sent has lost its peer, which reports the broken connection itself.
    (void)_iSOCKETreply(pconn, SOCKET_REPLY_DONE, nullptr, 0);
}

// ---------------------------------------------------------------------------
// Trace of the requests served.

// The trace file of this process, or -1. Each line goes out in one write to a
// file opened for appending, so the lines of the daemon's processes never mix.
static int _iSOCKETtraceFd = -1;

int iSOCKETopenTrace(const char* pzcPath, char** ppzcError)
{
    int iFd = _iSOCKETopenAt(AT_FDCWD, pzcPath, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    struct stat st;
    // A second name of the file would be another file of the daemon's user
    // (a link made to it), which the trace must not grow.
    if (iFd < 0 || fstat(iFd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_nlink != 1) {
        _vSOCKETsetError(ppzcError,
                         (std::string(pzcPath) + " (" +
                          (iFd < 0 ? toolsGetError(-1) : "not a regular file of the daemon's user with one name") + ")")
                             .c_str());
        if (iFd >= 0)
            close(iFd);
        return -1;
    }
    _iSOCKETtraceFd = iFd;
    return 0;
}

// The name that a request's payload carries from the offset on, printable.
static std::string _strSOCKETtraceName(const _socketConn* pconn, size_t ulOffset, size_t ulMax)
{
    std::string str;
    for (size_t ul = ulOffset; ul < static_cast<size_t>(pconn->desc.iLength) && str.size() < ulMax; ul++) {
        char c = pconn->desc.pcPayload[ul];
        if (c == '\0')
            break;
        str += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return str;
}

// One line per request: what it asks of this host. A run's options carry
// credentials and are never traced.
static void _vSOCKETtraceRequest(const _socketConn* pconn)
{
    if (_iSOCKETtraceFd < 0)
        return;
    obytes payload(reinterpret_cast<const uint8_t*>(pconn->desc.pcPayload), static_cast<size_t>(pconn->desc.iLength));
    auto word = [&](size_t ulOffset) {
        return ulOffset + 4 <= payload.size() ? std::to_string(static_cast<int32_t>(get_be32(payload, ulOffset))) : "?";
    };
    std::string strWhat;
    switch (pconn->desc.iCode) {
    case SOCKET_REQ_SWITCH_USER: strWhat = "switch user " + _strSOCKETtraceName(pconn, 0, 128); break;
    case SOCKET_REQ_FILE_STATUS: strWhat = "file status " + _strSOCKETtraceName(pconn, 4, 512); break;
    case SOCKET_REQ_OPEN: strWhat = "open " + _strSOCKETtraceName(pconn, 0, 512); break;
    case SOCKET_REQ_READ: strWhat = "read block " + word(4) + " of " + word(0) + " bytes"; break;
    case SOCKET_REQ_CLOSE: strWhat = "close"; break;
    case SOCKET_REQ_POSITION: strWhat = "position"; break;
    case SOCKET_REQ_SEARCH:
        strWhat = "search record of " + word(0) + " bytes for " + _strSOCKETtraceName(pconn, 16, 128);
        break;
    case SOCKET_REQ_CHUNK: strWhat = "control text chunk of " + std::to_string(pconn->desc.iLength) + " bytes"; break;
    case SOCKET_REQ_CONTROL_TEXT: strWhat = "control text"; break;
    case SOCKET_REQ_CONTROL_NAME: strWhat = "control file name"; break;
    case SOCKET_REQ_RUN_LINES:
    case SOCKET_REQ_RUN_STATUS: strWhat = "run"; break;
    case SOCKET_REQ_TEST: strWhat = "test"; break;
    case SOCKET_REQ_PING: strWhat = "ping"; break;
    case SOCKET_REQ_NODES: strWhat = "instance nodes"; break;
    case SOCKET_REQ_CONFIG: strWhat = "configuration file"; break;
    case SOCKET_REQ_END: strWhat = "end"; break;
    default: strWhat = "unknown"; break;
    }
    std::string strLine =
        std::to_string(getpid()) + " request " + std::to_string(pconn->desc.iCode) + " " + strWhat + "\n";
    // A trace line that cannot be written is lost alone: traces are diagnostics.
    (void)!write(_iSOCKETtraceFd, strLine.data(), strLine.size());
}

// ---------------------------------------------------------------------------
// The loop.

// Serves one request; false when the connection ends after it.
static bool _boSOCKETserve(_socketConn* pconn)
{
    _vSOCKETtraceRequest(pconn);
    switch (pconn->desc.iCode) {
    case SOCKET_REQ_PING:
    // A reply that cannot be sent has lost its peer, which reports the broken connection itself.
    case SOCKET_REQ_TEST: (void)_iSOCKETreply(pconn, SOCKET_REPLY_DONE, nullptr, 0); return true;
    case SOCKET_REQ_NODES: _vSOCKETnodes(pconn); return true;
    case SOCKET_REQ_CONTROL_TEXT: _vSOCKETcontrolText(pconn); return true;
    case SOCKET_REQ_CHUNK: return _boSOCKETchunk(pconn);
    case SOCKET_REQ_CONTROL_NAME: _vSOCKETcontrolName(pconn); return true;
    case SOCKET_REQ_RUN_LINES:
    case SOCKET_REQ_RUN_STATUS: _vSOCKETrun(pconn); return pconn->iResult != 16;
    case SOCKET_REQ_SWITCH_USER: return _boSOCKETswitchUser(pconn);
    case SOCKET_REQ_FILE_STATUS: _vSOCKETfileStatus(pconn); return true;
    case SOCKET_REQ_OPEN: return _boSOCKETopen(pconn);
    case SOCKET_REQ_READ: return _boSOCKETreadBlock(pconn);
    case SOCKET_REQ_CLOSE:
        if (close(pconn->iFile) != 0) {
            pconn->iFile = -1;
            _boSOCKETioError(pconn, errno);
            return false;
        }
        pconn->iFile = -1;
        // A reply that cannot be sent has lost its peer, which reports the broken connection itself.
        (void)_iSOCKETreplyFields(pconn, {0});
        return false;
    case SOCKET_REQ_POSITION: _vSOCKETposition(pconn); return true;
    case SOCKET_REQ_SEARCH: return _boSOCKETsearch(pconn);
    case SOCKET_REQ_CONFIG: _vSOCKETconfigFile(pconn); return true;
    case SOCKET_REQ_END: return false;
    default: SOCKET_ERROR_REPLY(pconn, vrku391e, 1); return false;
    }
}

int iSOCKETserveSession(int iSocket, const ptSOCKETsession* psession, char** ppzcError)
{
    // Files that the connection's process and its programs make are private.
    umask(077);
    ptSOCKETlimits limits;
    if (iSOCKETgetLimits(&limits, nullptr) != 0)
        limits.iTimeout = SOCKET_TIMEOUT_DEFAULT;
    _socketConn conn;
    conn.iSocket = iSocket;
    conn.psession = psession;
    conn.iTimeout = limits.iTimeout;
    conn.desc = {};
    conn.ppzcError = ppzcError;
    conn.pcBlock.reset(new (std::nothrow) char[kTCPIP_MSG_BIG]);
    _vSOCKETkeepAlive(iSocket, conn.iTimeout);
    // Every frame of a checked connection carries its tag from here on.
    if (psession != nullptr)
        _vSOCKETbindChannel(iSocket, psession, true);
    bool boGoOn = true;
    while (boGoOn) {
        conn.desc.iCode = 0;
        conn.desc.pcPayload = nullptr;
        conn.desc.iLength = 0;
        // A peer that sends nothing, or a message slowly, loses its
        // connection after the idle time.
        int iRead = _iSOCKETreadWithin(iSocket, &conn.desc, ppzcError, conn.iTimeout);
        conn.iResult = iRead;
        if (iRead != 0 || conn.desc.iCode == 0)
            conn.desc.iCode = SOCKET_REQ_END;
        if (conn.desc.iCode == SOCKET_REQ_END) {
            // The end frees the connection's place at once: a daemon with
            // few places stays open to the next peer.
            boGoOn = false;
        } else if (conn.pcBlock == nullptr) {
            _boSOCKETioError(&conn, ENOMEM);
            boGoOn = false;
        } else {
            try {
                boGoOn = _boSOCKETserve(&conn) && !conn.boLost;
            } catch (const std::bad_alloc&) {
                // A request that memory refused ends the connection: the
                // peer is told, and so is the daemon's log.
                static const char* const pzcNoMemory = "no more memory for the request";
                SOCKET_ERROR_REPLY(&conn, vrku395e, pzcNoMemory);
                _vSOCKETsetError(ppzcError, pzcNoMemory);
                conn.iResult = 16;
                boGoOn = false;
            }
        }
        if (conn.desc.pcPayload != nullptr) {
            // Run requests carry credentials.
            explicit_bzero(conn.desc.pcPayload, static_cast<size_t>(conn.desc.iLength));
            std::free(conn.desc.pcPayload);
        }
    }
    // The daemon's log line of a failed session names its peer, and says
    // when the peer went silent or sent too slowly.
    if (conn.iResult != 0 && ppzcError != nullptr) {
        std::string strWhy = *ppzcError != nullptr ? *ppzcError : "";
        if (strWhy == toolsGetError(ETIMEDOUT))
            strWhy = "no whole request within " + std::to_string(conn.iTimeout) + " seconds (nettimeout)";
        _vSOCKETsetError(ppzcError, (_strSOCKETpeer(iSocket) + ": " + strWhy).c_str());
    }
    if (conn.iFile != -1)
        close(conn.iFile);
    _vSOCKETforgetControl(&conn);
    if (!conn.strDir.empty())
        _vSOCKETremoveConnectionPath(conn.strDir);
    _acSOCKETconnectionDir[0] = '\0';
    _vSOCKETclose(iSocket);
    return conn.iResult;
}

void vSOCKETrefuseSession(int iSocket, const ptSOCKETsession* psession, const char* pzcReason)
{
    char acText[SOCKET_MSG_SMALL];
    omsgsToString(acText, sizeof acText, 1208, vrku395e, pzcReason);
    // The reply fits any socket buffer: it never waits for the peer.
    fcntl(iSocket, F_SETFL, fcntl(iSocket, F_GETFL) | O_NONBLOCK);
    _vSOCKETbindChannel(iSocket, psession, true);
    if (_iSOCKETsendError(iSocket, acText) == 0)
        shutdown(iSocket, SHUT_WR); // the peer reads the answer before the end
    _vSOCKETforgetSessionOf(iSocket);
    close(iSocket);
}

int iSOCKETdoService(int iSocket, char** ppzcError)
{
    ptSOCKETkey key;
    ptSOCKETsession session;
    ptSOCKETlimits limits;
    int iLoaded = iSOCKETloadKey(&key, ppzcError);
    if (iLoaded > 0)
        _vSOCKETsetError(ppzcError, "no key file configured (key netkey of the configuration file)");
    if (iSOCKETgetLimits(&limits, nullptr) != 0)
        limits.iTimeout = SOCKET_TIMEOUT_DEFAULT;
    // A peer that does not prove the key gets nothing, not even an error reply.
    bool boChecked = iLoaded == 0 && iSOCKETcheckPeer(iSocket, &key, std::min(limits.iTimeout, SOCKET_CHECK_TIMEOUT),
                                                      &session, ppzcError) == 0;
    vSOCKETforgetKey(&key);
    if (!boChecked) {
        _vSOCKETclose(iSocket);
        return 16;
    }
    int iResult = iSOCKETserveSession(iSocket, &session, ppzcError);
    vSOCKETforgetSession(&session);
    return iResult;
}
