// File, name and process tools. Every call that depends on the user ids holds
// the permissions lock of the thread module for the time of the one system
// call (and the id swaps around it), so an identity switch elsewhere never
// lands between them.
#include "vrk3tools.h"
#include "vrk3config_int.h"

#include "oassert.h"
#include "ofail.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "othread.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <libgen.h>
#include <linux/openat2.h>
#include <pwd.h>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

OMSGS_MODULE("$TOOLS", "$TOOLSD");

namespace {
// Holds the permissions lock and, with the revert flag, the swapped user ids.
struct _toolsIdentity
{
    int boRevert;
    uid_t uidUsed; // the effective user of the call, named when it is refused
    explicit _toolsIdentity(int boRevertIds) : boRevert(boRevertIds)
    {
        othreadLockPermissions();
        if (boRevert)
            toolsRevertreuid();
        uidUsed = boRevert ? geteuid() : static_cast<uid_t>(-1);
    }
    ~_toolsIdentity()
    {
        int iErrno = errno; // the caller reports the call's error, not the swap's
        if (boRevert)
            toolsRevertreuid();
        othreadUnlockPermissions();
        errno = iErrno;
    }
    _toolsIdentity(const _toolsIdentity&) = delete;
    _toolsIdentity& operator=(const _toolsIdentity&) = delete;
};
} // namespace

// Joins the working directory and a relative name into the caller's buffer of
// TOOLS_NAME_SIZE bytes. Returns the name to use; none with errno ENAMETOOLONG
// when the joined name does not fit (it would otherwise be cut and another
// file reached).
static const char* _toolsJoin(const char* pzcName, char* pcJoined)
{
    if (gconfig.gpzcWorkingDir == nullptr || pzcName[0] == '/')
        return pzcName;
    int iLen = std::snprintf(pcJoined, TOOLS_NAME_SIZE, "%s%s", gconfig.gpzcWorkingDir, pzcName);
    if (iLen < 0 || static_cast<size_t>(iLen) >= TOOLS_NAME_SIZE) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    return pcJoined;
}

// The name to show in a message: the joined one, or as much as fits.
static const char* _toolsShownName(const char* pzcName, const char* pzcUsed)
{
    return pzcUsed != nullptr ? pzcUsed : pzcName;
}

// A file read as another user (the instance owner, under the swapped ids)
// that refuses its user names that user: the caller may well have the right.
static void _toolsFail(const char* pzcOperation, const char* pzcName, const char* pzcUsed, uint32_t* pulRc,
                       int boMessage, uid_t uidAs = static_cast<uid_t>(-1))
{
    int iErrno = errno;
    char acWhy[320];
    const char* pzcWhy = toolsGetError(iErrno);
    if (boMessage && iErrno == EACCES && uidAs != static_cast<uid_t>(-1)) {
        passwd pw;
        passwd* ppw = nullptr;
        char acBuffer[1024];
        if (getpwuid_r(uidAs, &pw, acBuffer, sizeof acBuffer, &ppw) == 0 && ppw != nullptr)
            std::snprintf(acWhy, sizeof acWhy, "%s to user %.64s, as whom the run reads the database", pzcWhy,
                          ppw->pw_name);
        else
            std::snprintf(acWhy, sizeof acWhy, "%s to user id %ld, as whom the run reads the database", pzcWhy,
                          static_cast<long>(uidAs));
        pzcWhy = acWhy;
    }
    if (boMessage)
        omsgsFMTEDO(vrku347e, pzcOperation, _toolsShownName(pzcName, pzcUsed), pzcWhy);
    if (pulRc != nullptr)
        *pulRc = TOOLS_RC_ERRNO + static_cast<uint32_t>(iErrno & 0xFFF);
}

static void _toolsOk(uint32_t* pulRc)
{
    if (pulRc != nullptr)
        *pulRc = 0;
}

int64_t toolsSizeFile(const char* pzcName, uint32_t* pulRc, int boMessage, int boRevert)
{
    OASSERT(pzcName != nullptr);
    char acJoined[TOOLS_NAME_SIZE];
    struct stat64 st;
    int iRc = -1;
    const char* pzcUsed;
    uid_t uidAs;
    {
        _toolsIdentity identity(boRevert);
        uidAs = identity.uidUsed;
        pzcUsed = _toolsJoin(pzcName, acJoined);
        if (pzcUsed != nullptr)
            iRc = stat64(pzcUsed, &st);
    }
    if (iRc != 0) {
        _toolsFail("stat", pzcName, pzcUsed, pulRc, boMessage, uidAs);
        return -1;
    }
    _toolsOk(pulRc);
    return S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : INT64_MAX;
}

int toolsOpenTrustedDir(const char* pzcPath, bool boShared, std::string* pstrWhy, uid_t uidTrusted)
{
    uid_t uid = uidTrusted != static_cast<uid_t>(-1) ? uidTrusted : geteuid();
    auto ownersOnly = [uid](const struct stat& st) { return st.st_uid == 0 || st.st_uid == uid; };
    // Others may write in a sticky directory, yet rename or remove only their own entries.
    auto othersRename = [](const struct stat& st) {
        return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0;
    };
    // A signal that interrupts a call of the walk is no reason to refuse.
    auto again = [](auto call) {
        decltype(call()) result;
        do
            result = call();
        while (result < 0 && errno == EINTR);
        return result;
    };
    auto refuse = [&](const std::string& strWhy, int iErrno) {
        *pstrWhy = strWhy;
        errno = iErrno;
        return -1;
    };
    if (pzcPath == nullptr || pzcPath[0] != '/')
        return refuse("not an absolute name", EINVAL);
    // The directories looked in, from the root: ".." goes back one.
    std::vector<std::pair<int, std::string>> vecWay;
    auto closeWay = [&vecWay] {
        int iErrno = errno;
        for (auto& [iFd, str] : vecWay)
            close(iFd);
        vecWay.clear();
        errno = iErrno;
    };
    auto toRoot = [&] {
        closeWay();
        int iFd = again([] { return open("/", O_PATH | O_DIRECTORY | O_CLOEXEC); });
        if (iFd >= 0)
            vecWay.emplace_back(iFd, "/");
        return iFd >= 0;
    };
    if (!toRoot())
        return refuse(std::string("/: ") + toolsGetError(-1), errno);
    std::string strLeft = pzcPath;
    int iLinks = 0;
    while (true) {
        size_t ulStart = strLeft.find_first_not_of('/');
        if (ulStart == std::string::npos)
            break;
        size_t ulEnd = strLeft.find('/', ulStart);
        std::string strPart = strLeft.substr(ulStart, ulEnd == std::string::npos ? std::string::npos : ulEnd - ulStart);
        strLeft.erase(0, ulEnd == std::string::npos ? strLeft.size() : ulEnd);
        if (strPart == ".")
            continue;
        if (strPart == "..") {
            if (vecWay.size() > 1) {
                close(vecWay.back().first);
                vecWay.pop_back();
            }
            continue;
        }
        auto& [iDir, strDir] = vecWay.back();
        struct stat st;
        if (again([&] { return fstat(iDir, &st); }) != 0) {
            std::string strWhy = strDir + ": " + toolsGetError(-1);
            closeWay();
            return refuse(strWhy, errno);
        }
        // A directory that someone else may change could swap what follows
        // for a link to anywhere.
        if (!ownersOnly(st) || othersRename(st)) {
            std::string strWhy =
                strDir + (ownersOnly(st) ? " may be changed by other users" : " belongs to another user");
            closeWay();
            return refuse(strWhy, EPERM);
        }
        std::string strHere = strDir == "/" ? "/" + strPart : strDir + "/" + strPart;
        if (again([&] { return fstatat(iDir, strPart.c_str(), &st, AT_SYMLINK_NOFOLLOW); }) != 0) {
            std::string strWhy = strHere + ": " + toolsGetError(-1);
            closeWay();
            return refuse(strWhy, errno);
        }
        if (S_ISLNK(st.st_mode)) {
            char acTarget[PATH_MAX];
            ssize_t lLen = again([&] { return readlinkat(iDir, strPart.c_str(), acTarget, sizeof acTarget - 1); });
            if (!ownersOnly(st) || lLen <= 0 || ++iLinks > 40) {
                std::string strWhy = strHere + (!ownersOnly(st) ? " is a link of another user's"
                                                : lLen <= 0     ? ": the link cannot be read"
                                                                : ": too many links");
                closeWay();
                return refuse(strWhy, !ownersOnly(st) ? EPERM : ELOOP);
            }
            acTarget[lLen] = '\0';
            strLeft = std::string(acTarget) + "/" + strLeft;
            if (acTarget[0] == '/' && !toRoot())
                return refuse(std::string("/: ") + toolsGetError(-1), errno);
            continue;
        }
        int iNext = again([&] { return openat(iDir, strPart.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
        if (iNext < 0) {
            std::string strWhy = strHere + ": " + toolsGetError(-1);
            closeWay();
            return refuse(strWhy, errno);
        }
        vecWay.emplace_back(iNext, strHere);
    }
    auto [iLeaf, strLeaf] = vecWay.back();
    vecWay.pop_back();
    closeWay();
    struct stat st = {};
    if (!boShared) {
        bool boStat = again([&] { return fstat(iLeaf, &st); }) == 0;
        int iErrno = boStat ? EPERM : errno;
        if (!boStat || !ownersOnly(st) || othersRename(st)) {
            std::string strWhy = !boStat           ? strLeaf + ": " + toolsGetError(-1)
                                 : !ownersOnly(st) ? strLeaf + " belongs to another user"
                                                   : strLeaf + " may be changed by other users";
            close(iLeaf);
            return refuse(strWhy, iErrno);
        }
    }
    return iLeaf;
}

bool toolsTrustedFile(const char* pzcPath, std::string* pstrResolved, std::string* pstrWhy, uid_t uidTrusted)
{
    uid_t uid = uidTrusted != static_cast<uid_t>(-1) ? uidTrusted : geteuid();
    char acReal[PATH_MAX];
    if (pzcPath == nullptr || pzcPath[0] != '/') {
        *pstrWhy = "not an absolute name";
        return false;
    }
    if (realpath(pzcPath, acReal) == nullptr) {
        *pstrWhy = toolsGetError(-1);
        return false;
    }
    // The name without links: what is checked is what is loaded, and no one
    // but the owners of its directories could put another file there.
    std::string strReal = acReal;
    size_t ulSlash = strReal.rfind('/');
    std::string strDir = ulSlash == 0 ? "/" : strReal.substr(0, ulSlash);
    int iDir = toolsOpenTrustedDir(strDir.c_str(), false, pstrWhy, uid);
    if (iDir < 0)
        return false;
    struct stat st;
    bool boStat = fstatat(iDir, strReal.c_str() + ulSlash + 1, &st, AT_SYMLINK_NOFOLLOW) == 0;
    int iErrno = errno;
    close(iDir);
    if (!boStat)
        *pstrWhy = strReal + ": " + toolsGetError(iErrno);
    else if (!S_ISREG(st.st_mode))
        *pstrWhy = strReal + " is not a regular file";
    else if (st.st_uid != 0 && st.st_uid != uid)
        *pstrWhy = strReal + " belongs to another user";
    else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        *pstrWhy = strReal + " may be changed by other users";
    else {
        *pstrResolved = std::move(strReal);
        return true;
    }
    return false;
}

// A run that the daemon started for a peer (it names the remote output
// directory in the environment, empty for none) writes only beneath its own
// directory, the working one, or beneath that output directory, and never
// through a symbolic link or "..": a link planted there leads nowhere. The
// root a name lies beneath comes back opened (O_PATH) with the rest of the
// name; AT_FDCWD and the whole name for any other run, which takes the name
// as it is. -1 with errno (EACCES for a name beneath none of the roots).
static int _toolsPeerRoot(const char* pzcPath, const char** ppzcRest)
{
    *ppzcRest = pzcPath;
    const char* pzcOutDir = std::getenv("ZAL_REMOTE_OUTDIR");
    if (pzcOutDir == nullptr)
        return AT_FDCWD;
    auto beneath = [&](std::string_view svRoot) {
        while (svRoot.size() > 1 && svRoot.back() == '/')
            svRoot.remove_suffix(1);
        std::string_view svPath(pzcPath);
        if (svRoot.size() < 2 || svPath.size() <= svRoot.size() + 1 || svPath.substr(0, svRoot.size()) != svRoot ||
            svPath[svRoot.size()] != '/')
            return false;
        // "a//b" names what "a/b" names: the rest is taken beneath the root.
        *ppzcRest = pzcPath + svRoot.size() + 1;
        while (**ppzcRest == '/')
            ++*ppzcRest;
        return **ppzcRest != '\0';
    };
    // The working directory is reached as the one this process is in, not
    // again by its name.
    char acCwd[PATH_MAX];
    bool boOutDir = pzcPath[0] == '/' && beneath(pzcOutDir);
    if (pzcPath[0] != '/' || (!boOutDir && getcwd(acCwd, sizeof acCwd) != nullptr && beneath(acCwd)))
        return open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (!boOutDir) {
        errno = EACCES;
        return -1;
    }
    // The output directory is shared by the runs of several users: one of
    // them who could change the way to it could lead the others' files
    // anywhere.
    std::string strWhy;
    return toolsOpenTrustedDir(pzcOutDir, true, &strWhy);
}

// Opens the rest of a name beneath a root of _toolsPeerRoot, through no link.
static int _toolsOpenBeneath(int iRoot, const char* pzcRest, int iFlags, mode_t mode)
{
    struct open_how how = {};
    how.flags = static_cast<uint64_t>(iFlags | O_CLOEXEC);
    how.mode = (iFlags & O_CREAT) != 0 ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
    return static_cast<int>(syscall(SYS_openat2, iRoot, pzcRest, &how, sizeof how));
}

static void _toolsCloseRoot(int iRoot)
{
    if (iRoot != AT_FDCWD) {
        int iErrno = errno;
        close(iRoot);
        errno = iErrno;
    }
}

// For a peer's run, an errno when the file opened is not one to write: one
// that has another name (a hard link), or one of another user's, put in the
// place of this run's file in a directory shared with others; 0 when it is.
static int _toolsPeerWritable(const struct stat64& st)
{
    if (S_ISREG(st.st_mode) && st.st_nlink > 1)
        return EMLINK;
    return st.st_uid != geteuid() ? EACCES : 0;
}

// Opens for writing as _toolsPeerRoot tells, and for a peer's run only into
// a file of this run's user's with no other name.
static int _toolsOpenWrite(const char* pzcPath, int iFlags, mode_t mode)
{
    const char* pzcRest = nullptr;
    int iRoot = _toolsPeerRoot(pzcPath, &pzcRest);
    if (iRoot == AT_FDCWD)
        return open64(pzcPath, iFlags, mode);
    if (iRoot < 0)
        return -1;
    // Emptied only once it is known to be a file to write; not held by a
    // pipe that someone else put there and nobody reads.
    int iFd = _toolsOpenBeneath(iRoot, pzcRest, (iFlags & ~O_TRUNC) | O_NONBLOCK, mode);
    _toolsCloseRoot(iRoot);
    if (iFd < 0)
        return -1;
    struct stat64 st;
    int iErrno = fstat64(iFd, &st) != 0 ? errno : _toolsPeerWritable(st);
    if (iErrno == 0 && (iFlags & O_NONBLOCK) == 0 && fcntl(iFd, F_SETFL, fcntl(iFd, F_GETFL) & ~O_NONBLOCK) != 0)
        iErrno = errno;
    if (iErrno == 0 && (iFlags & O_TRUNC) != 0 && S_ISREG(st.st_mode) && ftruncate64(iFd, 0) != 0)
        iErrno = errno;
    if (iErrno == 0)
        return iFd;
    close(iFd);
    errno = iErrno;
    return -1;
}

// The directory that a name's last part lies in, opened (O_PATH) as
// _toolsOpenWrite would reach it, so that what is checked there and what is
// removed there are one directory's entry however the path changes
// meanwhile. The last part comes back in *pstrBase; -1 with errno (EISDIR
// for a name whose last part names a directory).
static int _toolsOpenParent(const char* pzcPath, std::string* pstrBase)
{
    const char* pzcRest = nullptr;
    int iRoot = _toolsPeerRoot(pzcPath, &pzcRest);
    if (iRoot < 0 && iRoot != AT_FDCWD)
        return -1;
    std::string_view svRest(pzcRest);
    size_t ulSlash = svRest.rfind('/');
    std::string strDir(ulSlash == std::string_view::npos ? std::string_view() : svRest.substr(0, ulSlash + 1));
    pstrBase->assign(ulSlash == std::string_view::npos ? svRest : svRest.substr(ulSlash + 1));
    if (pstrBase->empty() || *pstrBase == "." || *pstrBase == "..") {
        _toolsCloseRoot(iRoot);
        errno = EISDIR;
        return -1;
    }
    int iDir;
    if (iRoot == AT_FDCWD) {
        // A signal during the open is no failure of the directory.
        do
            iDir = open(strDir.empty() ? "." : strDir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        while (iDir == -1 && errno == EINTR);
    } else if (strDir.empty())
        return iRoot;
    else
        iDir = _toolsOpenBeneath(iRoot, strDir.c_str(), O_PATH | O_DIRECTORY, 0);
    _toolsCloseRoot(iRoot);
    return iDir;
}

// One open64 under the lock; the operation word of its message is "open".
[[nodiscard]] static int _toolsOpen(const char* pzcName, int iFlags, mode_t mode, uint32_t* pulRc, int boMessage,
                                    int boRevert)
{
    OASSERT(pzcName != nullptr);
    char acJoined[TOOLS_NAME_SIZE];
    int iFd = -1;
    const char* pzcUsed;
    uid_t uidAs;
    {
        _toolsIdentity identity(boRevert);
        uidAs = identity.uidUsed;
        pzcUsed = _toolsJoin(pzcName, acJoined);
        // A signal may interrupt an open that waits (a FIFO, a network file).
        if (pzcUsed != nullptr)
            do
                iFd = (iFlags & O_ACCMODE) == O_RDONLY ? open64(pzcUsed, iFlags, mode)
                                                       : _toolsOpenWrite(pzcUsed, iFlags, mode);
            while (iFd == -1 && errno == EINTR);
    }
    if (iFd == -1) {
        _toolsFail("open", pzcName, pzcUsed, pulRc, boMessage, uidAs);
        return -1;
    }
    _toolsOk(pulRc);
    return iFd;
}

int toolsOpenFile(const char* pzcName, uint32_t* pulRc, int boMessage, int boRevert)
{
    return _toolsOpen(pzcName, O_RDONLY, 0, pulRc, boMessage, boRevert);
}

int toolsOpenRWFile(const char* pzcName, mode_t mode, uint32_t* pulRc)
{
    return _toolsOpen(pzcName, O_CREAT | O_RDWR, mode, pulRc, 1, 0);
}

int toolsAppendFile(const char* pzcName, mode_t mode, uint32_t* pulRc)
{
    return _toolsOpen(pzcName, O_CREAT | O_APPEND | O_WRONLY, mode, pulRc, 1, 0);
}

// Opens the file for writing under the real user, creating it; -1 with the
// failure reported. The name used (joined to the working directory in
// pcJoined, TOOLS_NAME_SIZE bytes) comes back in *ppzcUsed.
static int _toolsCreate(const char* pzcName, int iFlags, mode_t mode, uint32_t* pulRc, char* pcJoined,
                        const char** ppzcUsed)
{
    OASSERT(pzcName != nullptr);
    int iFd = -1;
    {
        _toolsIdentity identity(0);
        *ppzcUsed = _toolsJoin(pzcName, pcJoined);
        if (*ppzcUsed != nullptr)
            do
                iFd = _toolsOpenWrite(*ppzcUsed, iFlags, mode);
            while (iFd == -1 && errno == EINTR);
    }
    if (iFd == -1)
        _toolsFail("creat", pzcName, *ppzcUsed, pulRc, 1);
    return iFd;
}

int toolsCreateFile(const char* pzcName, mode_t mode, uint32_t* pulRc)
{
    char acJoined[TOOLS_NAME_SIZE];
    const char* pzcUsed = nullptr;
    int iFd = _toolsCreate(pzcName, O_WRONLY | O_CREAT | O_TRUNC, mode, pulRc, acJoined, &pzcUsed);
    if (iFd == -1)
        return -1;
    _toolsOk(pulRc);
    return iFd;
}

// Opens an output file of this run, locked before its end is read or it is
// emptied: appending, the end read after the open is the one this run keeps.
static int _toolsOpenOwn(const char* pzcName, mode_t mode, bool boAppend, uint32_t* pulRc)
{
    char acJoined[TOOLS_NAME_SIZE];
    const char* pzcUsed = nullptr;
    int iFd = _toolsCreate(pzcName, O_WRONLY | O_CREAT | (boAppend ? O_APPEND : 0), mode, pulRc, acJoined, &pzcUsed);
    if (iFd == -1)
        return -1;
    const char* pzcStep = "fstat";
    struct stat64 st;
    bool boOk = fstat64(iFd, &st) == 0;
    bool boLocking = false;
    // A device such as /dev/null is one object for every process that opens
    // it: a lock there would refuse every other run writing to it. A pipe is
    // still locked, since two runs would mix their records in it.
    if (boOk && !S_ISCHR(st.st_mode) && !S_ISBLK(st.st_mode)) {
        pzcStep = "lock";
        boLocking = true;
        boOk = flock(iFd, LOCK_EX | LOCK_NB) == 0;
        // Only a regular file is emptied: a pipe has nothing to cut.
        if (boOk && !boAppend && S_ISREG(st.st_mode)) {
            pzcStep = "truncate";
            boLocking = false;
            do
                boOk = ftruncate64(iFd, 0) == 0;
            while (!boOk && errno == EINTR);
        }
    }
    if (!boOk) {
        int iErrno = errno;
        close(iFd);
        errno = iErrno;
        if (iErrno != EWOULDBLOCK || !boLocking) {
            _toolsFail(pzcStep, pzcName, pzcUsed, pulRc, 1);
            return -1;
        }
        omsgsFMTEDO(vrku347e, pzcStep, _toolsShownName(pzcName, pzcUsed), "another run is writing it");
        if (pulRc != nullptr)
            *pulRc = TOOLS_RC_ERRNO + static_cast<uint32_t>(iErrno & 0xFFF);
        return -1;
    }
    _toolsOk(pulRc);
    return iFd;
}

int toolsCreateOwnFile(const char* pzcName, mode_t mode, uint32_t* pulRc)
{
    return _toolsOpenOwn(pzcName, mode, false, pulRc);
}

int toolsAppendOwnFile(const char* pzcName, mode_t mode, uint32_t* pulRc)
{
    return _toolsOpenOwn(pzcName, mode, true, pulRc);
}

int toolsRemoveOwnFile(const char* pzcName, uint32_t* pulRc)
{
    OASSERT(pzcName != nullptr);
    char acJoined[TOOLS_NAME_SIZE];
    const char* pzcUsed = nullptr;
    const char* pzcStep = "stat";
    const char* pzcWhy = nullptr; // a reason that is no errno, with its word's number
    int iWhyErrno = 0;
    int iResult = -1;
    {
        _toolsIdentity identity(0);
        pzcUsed = _toolsJoin(pzcName, acJoined);
        std::string strBase;
        // Every step works on the entry of one directory opened once: a
        // directory of the path swapped for a link meanwhile never turns the
        // removal to another directory's file.
        int iDir = pzcUsed != nullptr ? _toolsOpenParent(pzcUsed, &strBase) : -1;
        struct stat64 st;
        if (iDir < 0) {
            pzcStep = "open";
            iResult = errno == ENOENT || errno == EISDIR ? 0 : -1;
        } else if (fstatat64(iDir, strBase.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            iResult = errno == ENOENT ? 0 : -1;
        else if (!S_ISREG(st.st_mode))
            iResult = 0;
        else {
            // Opened for writing as the run's own outputs are, so that a file
            // this run could not have written is not removed either.
            pzcStep = "open";
            int iFd;
            do
                iFd = openat(iDir, strBase.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            while (iFd == -1 && errno == EINTR);
            struct stat64 stOpen;
            if (iFd == -1 && errno == ENOENT)
                iResult = 0;
            else if (iFd != -1 && fstat64(iFd, &stOpen) != 0)
                pzcStep = "fstat";
            else if (int iRefused =
                         iFd != -1 && std::getenv("ZAL_REMOTE_OUTDIR") != nullptr ? _toolsPeerWritable(stOpen) : 0;
                     iRefused != 0)
                errno = iRefused; // as its open for writing would be refused
            else if (iFd != -1) {
                pzcStep = "lock";
                if (flock(iFd, LOCK_EX | LOCK_NB) == 0) {
                    pzcStep = "remove";
                    // The name must still lead to the file locked, or the
                    // lock kept nothing from being removed.
                    if (fstatat64(iDir, strBase.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                        iResult = errno == ENOENT ? 0 : -1;
                    else if (st.st_dev != stOpen.st_dev || st.st_ino != stOpen.st_ino) {
                        pzcWhy = "another file took its name while it was removed";
                        iWhyErrno = EBUSY;
                    } else if (unlinkat(iDir, strBase.c_str(), 0) == 0)
                        iResult = 1;
                    else if (errno == ENOENT)
                        iResult = 0;
                }
            }
            if (iFd != -1) {
                int iErrno = errno;
                close(iFd);
                errno = iErrno;
            }
        }
        if (iDir >= 0)
            close(iDir);
    }
    if (iResult >= 0) {
        _toolsOk(pulRc);
        return iResult;
    }
    int iErrno = errno;
    if (pzcWhy == nullptr && std::strcmp(pzcStep, "lock") == 0 && iErrno == EWOULDBLOCK) {
        pzcWhy = "another run is writing it";
        iWhyErrno = iErrno;
    }
    if (pzcWhy != nullptr) {
        omsgsFMTEDO(vrku347e, pzcStep, _toolsShownName(pzcName, pzcUsed), pzcWhy);
        if (pulRc != nullptr)
            *pulRc = TOOLS_RC_ERRNO + static_cast<uint32_t>(iWhyErrno & 0xFFF);
        return -1;
    }
    _toolsFail(pzcStep, pzcName, pzcUsed, pulRc, 1);
    return -1;
}

uint32_t toolsRemoveOpenedFile(const char* pzcName, int iFd)
{
    OASSERT(pzcName != nullptr);
    char acJoined[TOOLS_NAME_SIZE];
    const char* pzcUsed = nullptr;
    const char* pzcStep = "remove";
    bool boOk = false;
    {
        _toolsIdentity identity(0);
        pzcUsed = _toolsJoin(pzcName, acJoined);
        std::string strBase;
        int iDir = pzcUsed != nullptr ? _toolsOpenParent(pzcUsed, &strBase) : -1;
        struct stat64 stOpen, stName;
        if (iDir < 0)
            boOk = errno == ENOENT;
        else if (fstat64(iFd, &stOpen) != 0)
            pzcStep = "fstat";
        else if (fstatat64(iDir, strBase.c_str(), &stName, AT_SYMLINK_NOFOLLOW) != 0)
            boOk = errno == ENOENT;
        else if (stName.st_dev != stOpen.st_dev || stName.st_ino != stOpen.st_ino)
            boOk = true; // the name leads to another file now, which is not the one to remove
        else
            boOk = unlinkat(iDir, strBase.c_str(), 0) == 0 || errno == ENOENT;
        if (iDir >= 0) {
            int iErrno = errno;
            close(iDir);
            errno = iErrno;
        }
    }
    if (boOk)
        return 0;
    uint32_t ulRc = 0;
    _toolsFail(pzcStep, pzcName, pzcUsed, &ulRc, 1);
    return ulRc;
}

FILE* toolsCreateOwnBFile(const char* pzcName, uint32_t* pulRc)
{
    int iFd = _toolsOpenOwn(pzcName, 0644, false, pulRc);
    if (iFd == -1)
        return nullptr;
    FILE* pfile = fdopen(iFd, "w");
    if (pfile == nullptr) {
        int iErrno = errno;
        close(iFd);
        errno = iErrno;
        _toolsFail("fdopen", pzcName, nullptr, pulRc, 1);
    }
    return pfile;
}

static FILE* _toolsOpenStream(const char* pzcName, const char* pzcMode, uint32_t* pulRc, int boMessage)
{
    OASSERT(pzcName != nullptr);
    char acJoined[TOOLS_NAME_SIZE];
    FILE* pfile = nullptr;
    const char* pzcUsed;
    {
        _toolsIdentity identity(0);
        pzcUsed = _toolsJoin(pzcName, acJoined);
        if (pzcUsed != nullptr && std::strcmp(pzcMode, "w") == 0) {
            int iFd = _toolsOpenWrite(pzcUsed, O_WRONLY | O_CREAT | O_TRUNC, 0666);
            pfile = iFd >= 0 ? fdopen(iFd, pzcMode) : nullptr;
            if (iFd >= 0 && pfile == nullptr) {
                int iErrno = errno;
                close(iFd);
                errno = iErrno;
            }
        } else if (pzcUsed != nullptr) {
            pfile = fopen64(pzcUsed, pzcMode);
        }
    }
    if (pfile == nullptr) {
        _toolsFail("fopen", pzcName, pzcUsed, pulRc, boMessage);
        return nullptr;
    }
    _toolsOk(pulRc);
    return pfile;
}

FILE* toolsOpenBFile(const char* pzcName, uint32_t* pulRc, int boMessage)
{
    return _toolsOpenStream(pzcName, "r", pulRc, boMessage);
}

FILE* toolsCreateBFile(const char* pzcName, uint32_t* pulRc)
{
    return _toolsOpenStream(pzcName, "w", pulRc, 1);
}

uint32_t toolsRemoveFile(const char* pzcName)
{
    OASSERT(pzcName != nullptr);
    char acJoined[TOOLS_NAME_SIZE];
    int iRc = -1;
    const char* pzcUsed;
    {
        _toolsIdentity identity(0);
        pzcUsed = _toolsJoin(pzcName, acJoined);
        if (pzcUsed != nullptr)
            iRc = remove(pzcUsed);
    }
    if (iRc == 0)
        return 0;
    int iErrno = errno;
    omsgsDebug("toolsRemoveFile (%s) errno:%i(%s)\n", _toolsShownName(pzcName, pzcUsed), iErrno, toolsGetError(iErrno));
    if (iErrno == ENOENT)
        return 0;
    uint32_t ulRc = 0;
    _toolsFail("remove", pzcName, pzcUsed, &ulRc, 1);
    return ulRc;
}

// Appends a piece to the long-line buffer at *pulUsed, growing it to hold the
// piece and a terminator. False when memory is exhausted.
static bool _toolsAppendPiece(char** ppcLong, size_t* pulLongSize, size_t* pulUsed, const char* pcPiece, size_t ulPiece)
{
    size_t ulNeed = *pulUsed + ulPiece + 1;
    if (ulNeed > *pulLongSize) {
        char* pcNew = static_cast<char*>(std::realloc(*ppcLong, ulNeed));
        if (pcNew == nullptr)
            return false;
        *ppcLong = pcNew;
        *pulLongSize = ulNeed;
    }
    std::memcpy(*ppcLong + *pulUsed, pcPiece, ulPiece);
    *pulUsed += ulPiece;
    (*ppcLong)[*pulUsed] = '\0';
    return true;
}

char* toolsReadBFile(FILE* pfile, char* pcLine, size_t ulLineSize, char** ppcLong, size_t* pulLongSize, uint32_t* pulRc)
{
    OASSERT(pfile != nullptr && pcLine != nullptr && ppcLong != nullptr && pulLongSize != nullptr);
    OASSERT(ulLineSize > 1 && ulLineSize <= INT_MAX);
    *pulRc = 0;
    if (std::fgets(pcLine, static_cast<int>(ulLineSize), pfile) == nullptr)
        return nullptr;
    size_t ulPiece = std::strlen(pcLine);
    char* pcResult = pcLine;
    if (ulPiece > 0 && pcLine[ulPiece - 1] != '\n' && !std::feof(pfile)) {
        // A long line: join its pieces until one ends with a line feed.
        size_t ulUsed = 0;
        for (;;) {
            if (!_toolsAppendPiece(ppcLong, pulLongSize, &ulUsed, pcLine, ulPiece)) {
                *pulRc = TOOLS_RC_MEMORY;
                return nullptr;
            }
            if (ulPiece > 0 && pcLine[ulPiece - 1] == '\n')
                break;
            if (std::fgets(pcLine, static_cast<int>(ulLineSize), pfile) == nullptr)
                break;
            ulPiece = std::strlen(pcLine);
        }
        pcResult = *ppcLong;
        ulPiece = ulUsed;
    }
    if (ulPiece > 0 && pcResult[ulPiece - 1] == '\n')
        pcResult[ulPiece - 1] = '\0';
    return pcResult;
}

ssize_t toolsReadInPipe(int iFd, void* pvBuffer, size_t ulCount)
{
    size_t ulDone = 0;
    while (ulDone < ulCount) {
        ssize_t lRead = read(iFd, static_cast<char*>(pvBuffer) + ulDone, ulCount - ulDone);
        if (lRead < 0 && errno == EINTR)
            continue;
        if (lRead <= 0)
            return lRead;
        ulDone += static_cast<size_t>(lRead);
    }
    return static_cast<ssize_t>(ulCount);
}

uint32_t toolsCreateWorkingDir(const char* pzcDirectory)
{
    OASSERT(pzcDirectory != nullptr);
    // Kept absolute, so that every message about a file under it names the
    // whole path that was tried.
    std::string strDirectory = pzcDirectory;
    if (pzcDirectory[0] != '/') {
        char acCwd[TOOLS_NAME_SIZE];
        if (getcwd(acCwd, sizeof acCwd) != nullptr)
            strDirectory = std::string(acCwd) + (std::strcmp(pzcDirectory, ".") == 0 ? "" : "/" + strDirectory);
    }
    while (strDirectory.size() > 1 && strDirectory.back() == '/')
        strDirectory.pop_back();
    size_t ulSize = strDirectory.size() + 2;
    char* pzc = static_cast<char*>(std::malloc(ulSize));
    if (pzc == nullptr)
        return orcNoMemory(TOOLS_RC_MEMORY, "NAMING THE WORKING DIRECTORY");
    std::snprintf(pzc, ulSize, "%s%c", strDirectory.c_str(), strDirectory == "/" ? '\0' : '/');
    std::free(_configRun().gpzcWorkingDir);
    _configRun().gpzcWorkingDir = pzc;
    return 0;
}

void toolsDestroyWorkingDir()
{
    std::free(_configRun().gpzcWorkingDir);
    _configRun().gpzcWorkingDir = nullptr;
}

const char* toolsGetWorkingDir()
{
    return gconfig.gpzcWorkingDir;
}

char* toolsGetFilename(const char* pzcName)
{
    OASSERT(pzcName != nullptr);
    if (gconfig.gpzcWorkingDir == nullptr || pzcName[0] == '/')
        return strdup(pzcName);
    size_t ulSize = std::strlen(gconfig.gpzcWorkingDir) + std::strlen(pzcName) + 1;
    char* pzc = static_cast<char*>(std::malloc(ulSize));
    if (pzc != nullptr)
        std::snprintf(pzc, ulSize, "%s%s", gconfig.gpzcWorkingDir, pzcName);
    return pzc;
}

int toolsCreateTmpFile(char* pcName, size_t ulSize, uint32_t* pulRc)
{
    OASSERT(pcName != nullptr && ulSize > 0);
    const char* pzcDir = std::getenv("TMPDIR");
    if (pzcDir == nullptr || pzcDir[0] == '\0')
        pzcDir = "/tmp";
    std::string sTemplate = std::string(pzcDir) + "/db2zalXXXXXX";
    int iFd = -1;
    if (sTemplate.size() >= ulSize) {
        errno = ENAMETOOLONG;
    } else {
        std::memcpy(pcName, sTemplate.c_str(), sTemplate.size() + 1);
        _toolsIdentity identity(0);
        iFd = mkstemp(pcName); // mode 0600, created exclusively
    }
    if (iFd == -1) {
        _toolsFail("creat", sTemplate.c_str(), nullptr, pulRc, 1);
        pcName[0] = '\0';
        return -1;
    }
    _toolsOk(pulRc);
    return iFd;
}

const char* toolsGetTmpFilename()
{
    static thread_local char acName[TOOLS_NAME_SIZE];
    uint32_t ulRc = 0;
    int iFd = toolsCreateTmpFile(acName, sizeof(acName), &ulRc);
    if (iFd == -1)
        return nullptr;
    close(iFd);
    return acName;
}

void toolsRevertreuid()
{
    uid_t uidReal = getuid();
    uid_t uidEffective = geteuid();
    // Swapping the real and effective ids is allowed to every process.
    if (uidReal != uidEffective)
        (void)setreuid(uidEffective, uidReal);
}

uint32_t toolsGetHostName(char* pcBuffer, size_t ulSize)
{
    OASSERT(pcBuffer != nullptr && ulSize > 0);
    char acHost[HOST_NAME_MAX + 1];
    if (gethostname(acHost, sizeof(acHost)) != 0)
        return TOOLS_RC_ERRNO + static_cast<uint32_t>(errno & 0xFFF);
    acHost[HOST_NAME_MAX] = '\0';
    acHost[std::strcspn(acHost, ".")] = '\0';
    size_t ulLen = std::strlen(acHost);
    if (ulLen >= ulSize)
        return TOOLS_RC_ERRNO + ENAMETOOLONG;
    std::memcpy(pcBuffer, acHost, ulLen + 1);
    return 0;
}

uint32_t toolsGetUserName(char* pcBuffer, size_t ulSize)
{
    OASSERT(pcBuffer != nullptr && ulSize > 0);
    uid_t uid = getuid();
    std::string sName;
    {
        _toolsIdentity identity(0); // getpwuid shares static storage
        struct passwd* ppw = getpwuid(uid);
        if (ppw != nullptr && ppw->pw_name != nullptr)
            sName = ppw->pw_name;
    }
    if (sName.empty())
        sName = std::to_string(static_cast<unsigned long>(uid));
    if (sName.size() >= ulSize)
        return TOOLS_RC_ERRNO + ENAMETOOLONG;
    std::memcpy(pcBuffer, sName.c_str(), sName.size() + 1);
    return 0;
}

uint32_t toolsGetBasename(char* pcDest, size_t ulSize, const char* pzcPath)
{
    OASSERT(pcDest != nullptr && pzcPath != nullptr && ulSize > 0);
    std::string sCopy(pzcPath); // basename may write into its argument
    const char* pzcBase = basename(sCopy.data());
    size_t ulLen = std::strlen(pzcBase);
    if (ulLen >= ulSize)
        return TOOLS_RC_ERRNO + ENAMETOOLONG;
    std::memcpy(pcDest, pzcBase, ulLen + 1);
    return 0;
}

void toolsGetNbProcessor(int* piCount)
{
    long lCount = sysconf(_SC_NPROCESSORS_ONLN);
    *piCount = lCount > 0 ? static_cast<int>(lCount) : 1;
}

const char* toolsGetError(int iErrno)
{
    return std::strerror(iErrno == -1 ? errno : iErrno);
}

char* toolsFormatFilename(const char* pcName, int iLen, int iPart, int iPosition, int boReplace)
{
    OASSERT(pcName != nullptr && iLen >= 0);
    // The extension: after the last "." of the last path component, so a
    // dotted directory name never takes the part suffix.
    int iDot = -1;
    for (int i = iLen - 1; i >= 0 && pcName[i] != '/'; i--) {
        if (pcName[i] == '.') {
            iDot = i;
            break;
        }
    }
    int iBaseLen = iDot >= 0 ? iDot : iLen;
    bool boKeepExtension = iDot >= 0 && !(iPosition != -1 && boReplace);

    std::string sName;
    if (gconfig.gpzcWorkingDir != nullptr && !(iLen > 0 && pcName[0] == '/'))
        sName = gconfig.gpzcWorkingDir;
    sName.append(pcName, static_cast<size_t>(iBaseLen));
    char acSuffix[32];
    if (iPart >= 0) {
        std::snprintf(acSuffix, sizeof(acSuffix), "_%d", iPart);
        sName += acSuffix;
    }
    if (iPosition >= 0) {
        std::snprintf(acSuffix, sizeof(acSuffix), boReplace ? ".%3.3d" : "_%d", iPosition);
        sName += acSuffix;
    }
    if (boKeepExtension) {
        sName += '.';
        sName.append(pcName + iDot + 1, static_cast<size_t>(iLen - iDot - 1));
    }
    return strdup(sName.c_str());
}

void toolsRightTrimStr(char* pzcString)
{
    OASSERT(pzcString != nullptr);
    size_t ulLen = std::strlen(pzcString);
    while (ulLen > 0 && (pzcString[ulLen - 1] == ' ' || pzcString[ulLen - 1] == '\t'))
        ulLen--;
    pzcString[ulLen] = '\0';
}

void toolsLeftTrimStr(char* pzcString)
{
    OASSERT(pzcString != nullptr);
    size_t ulSkip = std::strspn(pzcString, " \t");
    if (ulSkip > 0)
        std::memmove(pzcString, pzcString + ulSkip, std::strlen(pzcString + ulSkip) + 1);
}

void toolsAllTrimStr(char* pzcString)
{
    toolsRightTrimStr(pzcString);
    toolsLeftTrimStr(pzcString);
}

void toolsUniformBlankStr(char* pzcString)
{
    OASSERT(pzcString != nullptr);
    for (char* pc = pzcString; *pc != '\0'; pc++)
        if (*pc == '\t')
            *pc = ' ';
}

char* toolsToupperStr(char* pcDest, const char* pcSource, int iCount)
{
    OASSERT(pcDest != nullptr);
    OASSERT(pcSource != nullptr);
    omsgsDebug("start ToUpper, MB_CUR_MAX = %d\n", static_cast<int>(MB_CUR_MAX));
    int iDone = 0;
    while (iDone < iCount) {
        int iCharLen = MB_CUR_MAX == 1 ? 1 : mblen(pcSource + iDone, static_cast<size_t>(iCount - iDone));
        if (iCharLen < 1) {
            // An invalid sequence or a zero byte: the rest goes unchanged.
            std::memmove(pcDest + iDone, pcSource + iDone, static_cast<size_t>(iCount - iDone));
            iDone = iCount;
            break;
        }
        if (iCharLen == 1)
            pcDest[iDone] = static_cast<char>(std::toupper(static_cast<unsigned char>(pcSource[iDone])));
        else
            std::memmove(pcDest + iDone, pcSource + iDone, static_cast<size_t>(iCharLen));
        iDone += iCharLen;
    }
    omsgsDebug("end ToUpper\n");
    return pcDest + iDone;
}

int toolsIsdigitStr(const char* pcString, int iCount)
{
    OASSERT(pcString != nullptr);
    for (int i = 0; i < iCount; i++)
        if (pcString[i] < '0' || pcString[i] > '9')
            return 0;
    return 1;
}

void toolsStrToTimeArea(const unsigned char* pucPacked, int iCount, char* pcDest)
{
    for (int i = 0; i < iCount; i++) {
        pcDest[2 * i] = static_cast<char>('0' + (pucPacked[i] >> 4));
        pcDest[2 * i + 1] = static_cast<char>('0' + (pucPacked[i] & 0x0F));
    }
}

void toolsStrToDecimalArea(const unsigned char* pucPacked, int iPrecision, int iScale, char* pcDest)
{
    int iBytes = iPrecision / 2 + 1;
    *pcDest++ = (pucPacked[iBytes - 1] & 0x0F) == 0x0C ? '+' : '-';
    // Digit n (from 0) sits in nibble n + 1 of an even precision, n of an odd one.
    int iNibble = (iPrecision % 2 == 0) ? 1 : 0;
    for (int iDigit = 0; iDigit < iPrecision; iDigit++, iNibble++) {
        if (iDigit == iPrecision - iScale)
            *pcDest++ = '.';
        unsigned char uc = pucPacked[iNibble / 2];
        *pcDest++ = static_cast<char>('0' + ((iNibble % 2 == 0) ? (uc >> 4) : (uc & 0x0F)));
    }
    if (iScale == 0)
        *pcDest = '.';
}

char* toolsFormatStatement(char* pzcString)
{
    OASSERT(pzcString != nullptr);
    for (char* pc = pzcString; *pc != '\0'; pc++) {
        if (*pc == '\n') {
            *pc = ' ';
        } else if (*pc == ';') {
            *pc = '\0';
            break;
        }
    }
    return pzcString;
}
