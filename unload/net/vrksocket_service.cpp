// The daemon's side of one connection: reads the requests one after the other
// and serves them on this host (partition list, control texts, runs of the
// unload program, a switch to an instance owner, reads of one open file, the
// configuration file). Runs single-threaded in the connection's own process.
// A peer decides neither which program runs nor which files hold its messages,
// output and credentials: those are the daemon's own.
#include "vrksocket.h"
#include "vrksocket_int.h"

#include "obytes.h"
#include "ochar.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "vrk3config.h"
#include "vrk3tools.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <memory>
#include <pwd.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// State of one connection.
struct _socketConn
{
    int iSocket;
    ptCmdDesc desc;
    int iFile = -1;              // opened by request 7
    std::string strControl;      // control file, empty for none
    bool boControlOwned = false; // a temporary file of the daemon's
    int iControlFd = -1;         // open while request-13 chunks arrive
    bool boChunkFailed = false;  // the current chunked text could not be stored
    bool boSwitched = false;     // request 5 took an instance owner's identity
    int iResult = 0;
    char** ppzcError;
    std::unique_ptr<char[]> pcBlock; // kTCPIP_MSG_BIG bytes for requests 8 and 16
};

constexpr size_t _LINE_BUFFER = SOCKET_LINE_PIECE + 1;

} // namespace

// ---------------------------------------------------------------------------
// Replies.

// An error reply formatted from a numbered message; its send's result becomes
// the connection's result.
static void _vSOCKETerrorReply(_socketConn* pconn, const char* pzcText)
{
    pconn->iResult = _iSOCKETsendErrorWithVersion(pconn->iSocket, SOCKET_VERSION, pzcText);
}

#define _SOCKET_ERROR(pconn, ...) \
    do { \
        char acErrorText[SOCKET_MSG_SMALL]; \
        omsgsToString(acErrorText, sizeof acErrorText, 1208, __VA_ARGS__); \
        _vSOCKETerrorReply(pconn, acErrorText); \
    } while (0)

static void _vSOCKETnetworkError(_socketConn* pconn)
{
    _SOCKET_ERROR(pconn, vrku389e, toolsGetError(-1));
}

// Sends one framed reply; a failed send is answered with VRKU389E. 0 or -1.
static int _iSOCKETreply(_socketConn* pconn, int32_t iCode, const void* pvPayload, uint32_t ulLength)
{
    if (_iSOCKETsendMessage(pconn->iSocket, iCode, pvPayload, ulLength) != 0) {
        _vSOCKETnetworkError(pconn);
        return -1;
    }
    pconn->iResult = 0;
    return 0;
}

static int _iSOCKETreplyFields(_socketConn* pconn, std::initializer_list<uint32_t> fields)
{
    uint8_t aucPayload[16];
    size_t ulOffset = 0;
    for (uint32_t ulField : fields) {
        put_be32(std::span<uint8_t>(aucPayload), ulOffset, ulField);
        ulOffset += 4;
    }
    return _iSOCKETreply(pconn, SOCKET_REPLY_DONE, aucPayload, static_cast<uint32_t>(ulOffset));
}

static int _iSOCKETsendRaw(_socketConn* pconn, const char* pcBytes, size_t ulLength)
{
    while (ulLength > 0) {
        ssize_t lSent = send(pconn->iSocket, pcBytes, ulLength, MSG_NOSIGNAL);
        if (lSent < 0) {
            if (errno == EINTR)
                continue;
            _vSOCKETnetworkError(pconn);
            return -1;
        }
        pcBytes += lSent;
        ulLength -= static_cast<size_t>(lSent);
    }
    pconn->iResult = 0;
    return 0;
}

// ---------------------------------------------------------------------------
// Code pages.

// The bytes converted from one CCSID into another; false when they do not convert.
static bool _boSOCKETconvert(const char* pcBytes, size_t ulLength, uint16_t usFrom, uint16_t usTo, std::string* pstrOut)
{
    ochar* pochar = ocharCreateFromFixed(pcBytes, static_cast<int>(ulLength), usFrom);
    if (pochar == nullptr)
        return false;
    bool boOk = ocharConvert(pochar, usTo) == 0;
    if (boOk)
        pstrOut->assign(ocharGetBuffer(pochar), static_cast<size_t>(pochar->iSizeUsed));
    ocharDestroy(pochar);
    return boOk;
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

// The home directory that "insthomes" gives the instance, or none.
static ochar* _pocharSOCKETinstanceHome(const char* pzcInstance)
{
    ochar* pocharList = configGetParam(nullptr, "insthomes");
    if (pocharList == nullptr)
        return nullptr;
    return configUseItemInLst(pocharList, pzcInstance);
}

// One converted line of the partition list; false when the request ended.
static bool _boSOCKETsendNodeLine(_socketConn* pconn, const char* pcLine, size_t ulLen)
{
    std::string strUtf8;
    if (!_boSOCKETconvert(pcLine, ulLen, gccsidMixed, 1208, &strUtf8)) {
        _SOCKET_ERROR(pconn, vrku388e, 1208, 1);
        return false;
    }
    return _iSOCKETreply(pconn, SOCKET_REPLY_LINE, strUtf8.data(), static_cast<uint32_t>(strUtf8.size())) == 0;
}

static void _vSOCKETnodes(_socketConn* pconn)
{
    const char* pzcInstance = pconn->desc.pcPayload != nullptr ? pconn->desc.pcPayload : "";
    ochar* pocharHome = _pocharSOCKETinstanceHome(pzcInstance);
    if (pocharHome == nullptr) {
        _SOCKET_ERROR(pconn, vrku316e, pzcInstance);
        return;
    }
    std::string strPath = ocharGetBuffer(pocharHome);
    ocharDestroy(pocharHome);
    strPath += "/sqllib/db2nodes.cfg";
    uint32_t ulRc = 0;
    FILE* pfile = toolsOpenBFile(strPath.c_str(), &ulRc, 0);
    if (pfile == nullptr) {
        char acLine[_LINE_BUFFER];
        char acHost[100] = {};
        toolsGetHostName(acHost, sizeof acHost);
        int iLen = std::snprintf(acLine, sizeof acLine, "0 %s 0", acHost);
        if (_boSOCKETsendNodeLine(pconn, acLine, static_cast<size_t>(std::max(iLen, 0))))
            _iSOCKETreply(pconn, SOCKET_REPLY_DONE, nullptr, 0);
        return;
    }
    char acLine[_LINE_BUFFER];
    bool boOk = true;
    while (boOk && std::fgets(acLine, sizeof acLine, pfile) != nullptr) {
        _ulSOCKETchomp(acLine);
        toolsUniformBlankStr(acLine);
        toolsAllTrimStr(acLine);
        if (acLine[0] != '\0')
            boOk = _boSOCKETsendNodeLine(pconn, acLine, std::strlen(acLine));
    }
    std::fclose(pfile);
    if (boOk)
        _iSOCKETreply(pconn, SOCKET_REPLY_DONE, nullptr, 0);
}

// Forgets the control file, removing it when it is the daemon's own.
static void _vSOCKETforgetControl(_socketConn* pconn)
{
    if (pconn->iControlFd != -1) {
        close(pconn->iControlFd);
        pconn->iControlFd = -1;
    }
    if (pconn->boControlOwned && !pconn->strControl.empty())
        toolsRemoveFile(pconn->strControl.c_str());
    pconn->strControl.clear();
    pconn->boControlOwned = false;
    pconn->boChunkFailed = false;
}

// Starts a new temporary control file of the daemon's (mode 0600); the open
// descriptor, or -1 after an error reply.
static int _iSOCKETnewControl(_socketConn* pconn)
{
    _vSOCKETforgetControl(pconn);
    const char* pzcName = toolsGetTmpFilename();
    if (pzcName == nullptr) {
        _SOCKET_ERROR(pconn, vrku347e, "toolsCreateFile", "", toolsGetError(-1));
        return -1;
    }
    pconn->strControl = pzcName;
    pconn->boControlOwned = true;
    uint32_t ulRc = 0;
    int iFd = toolsCreateFile(pconn->strControl.c_str(), S_IRUSR | S_IWUSR, &ulRc);
    if (iFd == -1)
        _SOCKET_ERROR(pconn, vrku347e, "toolsCreateFile", pconn->strControl.c_str(), toolsGetError(-1));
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
    if (!_boSOCKETconvert(pcText, static_cast<size_t>(pconn->desc.iLength), 1208, gccsidMixed, &strHost)) {
        close(iFd);
        _SOCKET_ERROR(pconn, vrku388e, gccsidMixed, 3);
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
        _SOCKET_ERROR(pconn, vrku347e, "write", pconn->strControl.c_str(), toolsGetError(iErrno));
        _vSOCKETforgetControl(pconn);
        return;
    }
    _iSOCKETreply(pconn, SOCKET_REPLY_DONE, nullptr, 0);
}

static void _vSOCKETchunk(_socketConn* pconn)
{
    // The first chunk of a text starts a new file; so does a chunk after a
    // completed text.
    if (pconn->iControlFd == -1 && !pconn->boChunkFailed) {
        pconn->iControlFd = _iSOCKETnewControl(pconn);
        if (pconn->iControlFd == -1) {
            pconn->boChunkFailed = true;
            return;
        }
    }
    if (pconn->desc.iLength == 0) {
        bool boFailed = pconn->boChunkFailed;
        if (pconn->iControlFd != -1 && close(pconn->iControlFd) != 0)
            boFailed = true;
        pconn->iControlFd = -1;
        pconn->boChunkFailed = false;
        if (boFailed) {
            _SOCKET_ERROR(pconn, vrku347e, "write", pconn->strControl.c_str(), toolsGetError(-1));
            _vSOCKETforgetControl(pconn);
            return;
        }
    } else if (!pconn->boChunkFailed &&
               !_boSOCKETwriteAll(pconn->iControlFd, pconn->desc.pcPayload, static_cast<size_t>(pconn->desc.iLength))) {
        // Later chunks of this text are taken without being written; the text
        // is refused at its end.
        pconn->boChunkFailed = true;
    }
    _iSOCKETreply(pconn, SOCKET_REPLY_DONE, nullptr, 0);
}

static void _vSOCKETcontrolName(_socketConn* pconn)
{
    const char* pzcPath = pconn->desc.pcPayload != nullptr ? pconn->desc.pcPayload : "";
    // A file of this host named by the peer is read by the run: only under an
    // instance owner's identity, as every other file a peer names.
    if (!pconn->boSwitched) {
        _SOCKET_ERROR(pconn, vrku347e, "open", pzcPath, toolsGetError(EACCES));
        return;
    }
    _vSOCKETforgetControl(pconn);
    pconn->strControl = pzcPath;
    _iSOCKETreply(pconn, SOCKET_REPLY_DONE, nullptr, 0);
}

// ---------------------------------------------------------------------------
// Runs.

// True for a word that would name one of the files the daemon chooses for a
// run (message, output, control, author file), or move the files the program
// writes (working directory, configuration file): a peer never sets those.
static bool _boSOCKETreservedOption(const char* pzcWord)
{
    if (pzcWord[0] != '-' || pzcWord[1] == '\0')
        return false;
    bool boDouble = pzcWord[1] == '-';
    std::string strName = pzcWord + (boDouble ? 2 : 1);
    strName = strName.substr(0, strName.find('='));
    if (strName.empty())
        return false;
    // A single dash with a letter of those options is that option (-fNAME).
    if (!boDouble && std::strchr("mofw", strName[0]) != nullptr)
        return true;
    static const char* const apzcReserved[] = {"message", "output", "file", "author", "cfgfile", "working-dir"};
    for (const char* pzcReserved : apzcReserved) {
        if ((boDouble || strName.size() >= 2) && std::strncmp(pzcReserved, strName.c_str(), strName.size()) == 0)
            return true;
    }
    return false;
}

static bool _boSOCKETuserOption(const char* pzcWord)
{
    return std::strncmp(pzcWord, "-u", 2) == 0 || std::strncmp(pzcWord, "--us", 4) == 0;
}

static bool _boSOCKETpasswordOption(const char* pzcWord)
{
    return (std::strncmp(pzcWord, "-p", 2) == 0 || std::strncmp(pzcWord, "--pa", 4) == 0) &&
           std::strncmp(pzcWord, "-part", 5) != 0 && std::strncmp(pzcWord, "--part", 6) != 0;
}

// The first word of the peer's options that names a reserved option, or empty.
static std::string _strSOCKETrefusedWord(const char* pzcOptions)
{
    std::string strText = pzcOptions;
    char* pcSave = nullptr;
    for (char* pzcWord = strtok_r(strText.data(), " ", &pcSave); pzcWord != nullptr;
         pzcWord = strtok_r(nullptr, " ", &pcSave)) {
        if (_boSOCKETuserOption(pzcWord) || _boSOCKETpasswordOption(pzcWord)) {
            strtok_r(nullptr, " ", &pcSave);
            continue;
        }
        if (_boSOCKETreservedOption(pzcWord)) {
            std::string strWord = pzcWord;
            explicit_bzero(strText.data(), strText.size());
            return strWord;
        }
    }
    explicit_bzero(strText.data(), strText.size());
    return std::string();
}

char* _iSOCKETextractAuth(char* pzcOptions, const char* pzcAuthorFile)
{
    size_t ulSize = std::strlen(pzcOptions) + std::strlen(pzcAuthorFile) + 10;
    char* pzcResult = static_cast<char*>(std::calloc(ulSize, 1));
    if (pzcResult == nullptr)
        return nullptr;
    uint32_t ulRc = 0;
    int iFd = toolsCreateFile(pzcAuthorFile, S_IRUSR | S_IWUSR, &ulRc);
    if (iFd == -1) {
        std::free(pzcResult);
        return nullptr;
    }
    const char* pzcUser = nullptr;
    const char* pzcPassword = nullptr;
    char* pcSave = nullptr;
    for (char* pzcWord = strtok_r(pzcOptions, " ", &pcSave); pzcWord != nullptr;
         pzcWord = strtok_r(nullptr, " ", &pcSave)) {
        if (_boSOCKETuserOption(pzcWord)) {
            const char* pzcValue = strtok_r(nullptr, " ", &pcSave);
            pzcUser = pzcValue != nullptr ? pzcValue : "";
        } else if (_boSOCKETpasswordOption(pzcWord)) {
            const char* pzcValue = strtok_r(nullptr, " ", &pcSave);
            pzcPassword = pzcValue != nullptr ? pzcValue : "";
        } else {
            std::strcat(pzcResult, pzcWord);
            std::strcat(pzcResult, " ");
        }
    }
    bool boOk = true;
    if (pzcUser != nullptr || pzcPassword != nullptr) {
        std::strcat(pzcResult, "--author ");
        std::strcat(pzcResult, pzcAuthorFile);
        // Both lines always: the reader takes the user from the first line and
        // the password from the second.
        std::string strAuthor =
            std::string(pzcUser != nullptr ? pzcUser : "") + "\n" + (pzcPassword != nullptr ? pzcPassword : "") + "\n";
        boOk = _boSOCKETwriteAll(iFd, strAuthor.data(), strAuthor.size());
        explicit_bzero(strAuthor.data(), strAuthor.size());
    }
    if (close(iFd) != 0)
        boOk = false;
    if (!boOk) {
        std::free(pzcResult);
        toolsRemoveFile(pzcAuthorFile);
        return nullptr;
    }
    return pzcResult;
}

// Runs the unload program with the arguments and waits for it. Its wait
// status, or -1 with the system's error text when it cannot be started.
static int _iSOCKETstartProgram(std::vector<const char*>& vecArgs, char** ppzcError)
{
    const char* pzcTop = std::getenv("TOPZAL");
    if (pzcTop == nullptr) {
        _vSOCKETsetError(ppzcError, toolsGetError(ENOENT));
        return -1;
    }
    std::string strProgram = std::string(pzcTop) + "/bin/db2zal";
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
        execv(strProgram.c_str(), const_cast<char* const*>(vecArgs.data()));
        int iErrno = errno;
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
    int iStatus = 0;
    while (waitpid(pid, &iStatus, 0) < 0) {
        if (errno != EINTR) {
            iStatus = -1;
            break;
        }
    }
    if (lGot == static_cast<ssize_t>(sizeof iExecErrno)) {
        _vSOCKETsetError(ppzcError, toolsGetError(iExecErrno));
        return -1;
    }
    return iStatus;
}

static std::string _strSOCKETtmpName()
{
    const char* pzcName = toolsGetTmpFilename();
    return pzcName != nullptr ? std::string(pzcName) : std::string();
}

static void _vSOCKETrun(_socketConn* pconn)
{
    bool boStatusFirst = pconn->desc.iCode == SOCKET_REQ_RUN_STATUS;
    char* pzcPayload = pconn->desc.pcPayload;
    std::string strOptionsIn = pzcPayload != nullptr ? pzcPayload : "";
    std::string strRefused = _strSOCKETrefusedWord(strOptionsIn.c_str());
    explicit_bzero(strOptionsIn.data(), strOptionsIn.size());
    if (!strRefused.empty()) {
        _SOCKET_ERROR(pconn, vrku018e, strRefused.c_str());
        return;
    }
    std::string strOutput = _strSOCKETtmpName();
    std::string strMessage = _strSOCKETtmpName();
    std::string strAuthor = _strSOCKETtmpName();
    if (strOutput.empty() || strMessage.empty() || strAuthor.empty()) {
        _SOCKET_ERROR(pconn, vrku347e, "toolsCreateFile", "", toolsGetError(-1));
        for (const std::string* pstr : {&strOutput, &strMessage, &strAuthor})
            if (!pstr->empty())
                toolsRemoveFile(pstr->c_str());
        return;
    }
    char acEmpty[1] = {'\0'};
    char* pzcOptions = _iSOCKETextractAuth(pzcPayload != nullptr ? pzcPayload : acEmpty, strAuthor.c_str());
    if (pzcOptions == nullptr) {
        // Never start the run without the peer's options and credentials.
        _SOCKET_ERROR(pconn, vrku347e, "toolsCreateFile", strAuthor.c_str(), toolsGetError(-1));
        for (const std::string* pstr : {&strOutput, &strMessage, &strAuthor})
            toolsRemoveFile(pstr->c_str());
        return;
    }

    std::vector<const char*> vecArgs = {"-m", strMessage.c_str()};
    char* pcSave = nullptr;
    for (char* pzcWord = strtok_r(pzcOptions, " ", &pcSave); pzcWord != nullptr;
         pzcWord = strtok_r(nullptr, " ", &pcSave))
        vecArgs.push_back(pzcWord);
    if (!pconn->strControl.empty()) {
        vecArgs.push_back("-f");
        vecArgs.push_back(pconn->strControl.c_str());
    }
    vecArgs.push_back("-o");
    vecArgs.push_back(strOutput.c_str());
    int iStatus = _iSOCKETstartProgram(vecArgs, pconn->ppzcError);
    std::free(pzcOptions);

    // The program removes its author file; one that it never read goes here.
    toolsRemoveFile(strAuthor.c_str());
    toolsRemoveFile(strOutput.c_str());
    _vSOCKETforgetControl(pconn);

    uint32_t ulRc = 0;
    FILE* pfile = toolsOpenBFile(strMessage.c_str(), &ulRc, 0);
    if (pfile == nullptr) {
        _SOCKET_ERROR(pconn, vrku347e, "toolsOpenBFile", strMessage.c_str(), toolsGetError(-1));
        toolsRemoveFile(strMessage.c_str());
        return;
    }
    bool boOk = true;
    if (boStatusFirst) {
        uint8_t aucStatus[4];
        put_be32(std::span<uint8_t>(aucStatus), 0, static_cast<uint32_t>(iStatus));
        boOk = _iSOCKETreply(pconn, SOCKET_REPLY_LINE, aucStatus, sizeof aucStatus) == 0;
    }
    char acLine[_LINE_BUFFER];
    while (boOk && std::fgets(acLine, sizeof acLine, pfile) != nullptr) {
        size_t ulLen = _ulSOCKETchomp(acLine);
        if (boStatusFirst) {
            boOk = _iSOCKETreply(pconn, SOCKET_REPLY_LINE, acLine, static_cast<uint32_t>(ulLen)) == 0;
            continue;
        }
        std::string strUtf8;
        if (!_boSOCKETconvert(acLine, ulLen, gccsidMixed, 1208, &strUtf8)) {
            _SOCKET_ERROR(pconn, vrku388e, 1208, 4);
            break;
        }
        boOk = _iSOCKETreply(pconn, SOCKET_REPLY_LINE, strUtf8.data(), static_cast<uint32_t>(strUtf8.size())) == 0;
    }
    std::fclose(pfile);
    toolsRemoveFile(strMessage.c_str());
    if (boOk)
        _iSOCKETreply(pconn, SOCKET_REPLY_DONE, nullptr, 0);
    else
        pconn->iResult = 16; // the client has lost lines: the session ends failed
}

// ---------------------------------------------------------------------------
// Identity and files.

// Takes the instance owner's identity; false when refused (the connection ends).
static bool _boSOCKETswitchUser(_socketConn* pconn)
{
    const char* pzcUser = pconn->desc.pcPayload != nullptr ? pconn->desc.pcPayload : "";
    ochar* pocharHome = _pocharSOCKETinstanceHome(pzcUser);
    if (pocharHome == nullptr) {
        _SOCKET_ERROR(pconn, vrku316e, pzcUser);
        return false;
    }
    ocharDestroy(pocharHome);
    struct passwd* ppw = getpwnam(pzcUser);
    if (ppw == nullptr) {
        _SOCKET_ERROR(pconn, vrku316e, pzcUser);
        return false;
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
    pconn->boSwitched = true;
    _iSOCKETreply(pconn, SOCKET_REPLY_DONE, nullptr, 0);
    return true;
}

static void _vSOCKETfileStatus(_socketConn* pconn)
{
    obytes payload(reinterpret_cast<const uint8_t*>(pconn->desc.pcPayload), static_cast<size_t>(pconn->desc.iLength));
    if (pconn->desc.iLength < 4) {
        _iSOCKETreplyFields(pconn, {static_cast<uint32_t>(-1), 0});
        return;
    }
    int32_t iBlockSize = static_cast<int32_t>(get_be32(payload, 0));
    const char* pzcName = pconn->desc.pcPayload + 4;
    // Files are reported only to a connection that took an instance owner's
    // identity, never with the daemon's own.
    if (!pconn->boSwitched) {
        _iSOCKETreplyFields(pconn, {static_cast<uint32_t>(-2), 0});
        return;
    }
    if (iBlockSize <= 0) {
        _iSOCKETreplyFields(pconn, {static_cast<uint32_t>(-1), 0});
        return;
    }
    uint32_t ulRc = 0;
    FILE* pfile = toolsOpenBFile(pzcName, &ulRc, 0);
    if (pfile == nullptr) {
        int32_t iStatus = errno == EACCES ? -2 : -1;
        _iSOCKETreplyFields(pconn, {static_cast<uint32_t>(iStatus), 0});
        return;
    }
    std::fclose(pfile);
    int64_t llBlocks = 0;
    struct stat st;
    if (stat(pzcName, &st) == 0) {
        int64_t llSize = S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 2147483647;
        llBlocks = std::min<int64_t>(llSize / iBlockSize, INT32_MAX);
    }
    _iSOCKETreplyFields(pconn, {0, static_cast<uint32_t>(llBlocks)});
}

// False when the connection ends.
static bool _boSOCKETopen(_socketConn* pconn)
{
    const char* pzcName = pconn->desc.pcPayload != nullptr ? pconn->desc.pcPayload : "";
    if (!pconn->boSwitched) {
        _SOCKET_ERROR(pconn, vrku347e, "open", pzcName, toolsGetError(EACCES));
        return false;
    }
    struct stat st;
    if (stat(pzcName, &st) != 0) {
        _SOCKET_ERROR(pconn, vrku347e, "stat", pzcName, toolsGetError(-1));
        return false;
    }
    int64_t llSize = S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : INT64_MAX;
    int iFile = open(pzcName, O_RDONLY | O_CLOEXEC);
    if (iFile < 0) {
        _SOCKET_ERROR(pconn, vrku347e, "open", pzcName, toolsGetError(-1));
        return false;
    }
    if (pconn->iFile != -1)
        close(pconn->iFile);
    pconn->iFile = iFile;
    _iSOCKETreplyFields(pconn,
                        {static_cast<uint32_t>(static_cast<uint64_t>(llSize) >> 32), static_cast<uint32_t>(llSize)});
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
    _SOCKET_ERROR(pconn, vrku390e, toolsGetError(iErrno));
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
        return _boSOCKETioError(pconn, errno);
    ssize_t lGot = _lSOCKETreadFull(pconn->iFile, pconn->pcBlock.get(), static_cast<size_t>(lBufferSize));
    if (lGot < 0)
        return _boSOCKETioError(pconn, errno);
    // Past the end of the file the block is zero-filled: no earlier bytes leak.
    std::memset(pconn->pcBlock.get() + lGot, 0, static_cast<size_t>(lBufferSize - lGot));
    _iSOCKETsendRaw(pconn, pconn->pcBlock.get(), static_cast<size_t>(lBufferSize));
    return true;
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
    _iSOCKETreply(pconn, SOCKET_REPLY_DONE, nullptr, 0);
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
    if (lBufferSize < 1 || static_cast<uint32_t>(lBufferSize) > kTCPIP_MSG_BIG ||
        ulNameLen > static_cast<uint32_t>(pconn->desc.iLength) - 16)
        return _boSOCKETioError(pconn, EINVAL);
    if (pconn->iFile == -1)
        return _boSOCKETioError(pconn, EBADF);
    ochar* pocharWanted = ocharCreateFromFixed(pconn->desc.pcPayload + 16, static_cast<int>(ulNameLen), 1208);
    if (pocharWanted == nullptr)
        return _boSOCKETioError(pconn, ENOMEM);
    char* pcRecord = pconn->pcBlock.get();
    bool boFound = false;
    for (int32_t l = 0; l < lCount && !boFound; l++) {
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
    if (_iSOCKETreplyFields(pconn, {boFound ? 1u : 0u}) == 0 && boFound)
        _iSOCKETsendRaw(pconn, pcRecord, static_cast<size_t>(lBufferSize));
    return true;
}

static void _vSOCKETconfigFile(_socketConn* pconn)
{
    char* pzcPath = configGetFileName();
    if (pzcPath == nullptr) {
        _SOCKET_ERROR(pconn, "%s", vrku399e);
        return;
    }
    uint32_t ulRc = 0;
    FILE* pfile = toolsOpenBFile(pzcPath, &ulRc, 0);
    if (pfile == nullptr) {
        _SOCKET_ERROR(pconn, vrku347e, "toolsOpenBFile", pzcPath, toolsGetError(-1));
        std::free(pzcPath);
        return;
    }
    std::free(pzcPath);
    char acLine[_LINE_BUFFER];
    while (std::fgets(acLine, sizeof acLine, pfile) != nullptr) {
        _ulSOCKETchomp(acLine);
        toolsAllTrimStr(acLine);
        std::string strUtf8;
        if (!_boSOCKETconvert(acLine, std::strlen(acLine), gccsidMixed, 1208, &strUtf8)) {
            _SOCKET_ERROR(pconn, vrku388e, 1208, 2);
            break;
        }
        if (_iSOCKETreply(pconn, SOCKET_REPLY_LINE, strUtf8.data(), static_cast<uint32_t>(strUtf8.size())) != 0)
            break;
    }
    std::fclose(pfile);
    _iSOCKETreply(pconn, SOCKET_REPLY_DONE, nullptr, 0);
}

// ---------------------------------------------------------------------------
// The loop.

// Serves one request; false when the connection ends after it.
static bool _boSOCKETserve(_socketConn* pconn)
{
    switch (pconn->desc.iCode) {
    case SOCKET_REQ_PING:
    case SOCKET_REQ_TEST: _iSOCKETreply(pconn, SOCKET_REPLY_DONE, nullptr, 0); return true;
    case SOCKET_REQ_NODES: _vSOCKETnodes(pconn); return true;
    case SOCKET_REQ_CONTROL_TEXT: _vSOCKETcontrolText(pconn); return true;
    case SOCKET_REQ_CHUNK: _vSOCKETchunk(pconn); return true;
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
        _iSOCKETreplyFields(pconn, {0});
        return false;
    case SOCKET_REQ_POSITION: _vSOCKETposition(pconn); return true;
    case SOCKET_REQ_SEARCH: return _boSOCKETsearch(pconn);
    case SOCKET_REQ_CONFIG: _vSOCKETconfigFile(pconn); return true;
    case SOCKET_REQ_END: return false;
    default: _SOCKET_ERROR(pconn, vrku391e, 1); return false;
    }
}

int iSOCKETdoService(int iSocket, char** ppzcError)
{
    _socketConn conn;
    conn.iSocket = iSocket;
    conn.desc = {};
    conn.ppzcError = ppzcError;
    conn.pcBlock.reset(new (std::nothrow) char[kTCPIP_MSG_BIG]);
    bool boGoOn = true;
    while (boGoOn) {
        conn.desc.iCode = 0;
        conn.desc.pcPayload = nullptr;
        conn.desc.iLength = 0;
        int iRead = _iSOCKETread(iSocket, &conn.desc, ppzcError);
        conn.iResult = iRead;
        if (iRead != 0 || conn.desc.iCode == 0)
            conn.desc.iCode = SOCKET_REQ_END;
        if (conn.desc.iCode == SOCKET_REQ_END) {
            sleep(1);
            boGoOn = false;
        } else if (conn.pcBlock == nullptr) {
            _boSOCKETioError(&conn, ENOMEM);
            boGoOn = false;
        } else {
            boGoOn = _boSOCKETserve(&conn);
        }
        if (conn.desc.pcPayload != nullptr) {
            // Run requests carry credentials.
            explicit_bzero(conn.desc.pcPayload, static_cast<size_t>(conn.desc.iLength));
            std::free(conn.desc.pcPayload);
        }
    }
    if (conn.iFile != -1)
        close(conn.iFile);
    _vSOCKETforgetControl(&conn);
    _vSOCKETclose(iSocket);
    return conn.iResult;
}
