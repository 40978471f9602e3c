// The files of an instance's local databases, from its database directory
// files and the databases' tablespace control files, for the daemon's rule of
// what a connection reads. Every file is opened with no link followed and
// must belong to the instance owner: a file another user put there, or a link
// to one, names nothing.
#include "vrk3dbdir.h"

#include "obytes.h"
#include "otools.h"
#include "vrk3spcs.h"
#include "vrk3tools.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr size_t kNameWidth = DBDIR_SUBDIR_AT - DBDIR_NAME_AT;
constexpr size_t kSubDirWidth = DBDIR_PATH_AT - DBDIR_SUBDIR_AT;
constexpr size_t kPathWidth = DBDIR_TYPE_AT - DBDIR_PATH_AT;
constexpr size_t kMinEntry = DBDIR_SUBDIR_AT + 1; // name and one byte of subdirectory
constexpr size_t kMaxSize = 16 * 1024 * 1024;     // more than a directory file holds
constexpr int kAttempts = 5;                      // reads of a file that DB2 rewrites meanwhile

std::string _text(const uint8_t* p, size_t ulWidth)
{
    return std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), ulWidth));
}

// Opens the name with no link followed; -1 with errno.
int _openNoLink(const std::string& str, uint64_t ullFlags)
{
    struct open_how how = {};
    how.flags = ullFlags | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    return static_cast<int>(syscall(SYS_openat2, AT_FDCWD, str.c_str(), &how, sizeof how));
}

void _why(dbdirFiles* pFiles, const std::string& strFile, const char* pzcWhy)
{
    if (pFiles->strWhy.empty())
        pFiles->strWhy = strFile + ": " + pzcWhy;
}

// A regular file of the owner's, opened; -1 with the reason in pcWhy.
int _openOwned(const std::string& strFile, uid_t uidOwner, char* pcWhy, size_t ulWhySize)
{
    // Not blocked by a FIFO put in the file's place.
    int iFile = _openNoLink(strFile, O_RDONLY | O_NONBLOCK);
    if (iFile < 0) {
        std::snprintf(pcWhy, ulWhySize, "%s", errno == ELOOP ? "a link" : toolsGetError(errno));
        return -1;
    }
    struct stat st;
    const char* pzcWhy = nullptr;
    if (fstat(iFile, &st) != 0)
        pzcWhy = toolsGetError(errno);
    else if (!S_ISREG(st.st_mode))
        pzcWhy = "not a regular file";
    else if (st.st_uid != uidOwner)
        pzcWhy = "not the instance owner's";
    else if (static_cast<uint64_t>(st.st_size) > kMaxSize)
        pzcWhy = "larger than such a file grows";
    if (pzcWhy != nullptr) {
        std::snprintf(pcWhy, ulWhySize, "%s", pzcWhy);
        close(iFile);
        return -1;
    }
    return iFile;
}

// The entries of a directory file; false with the reason in pcWhy.
bool _readDirectory(const std::string& strFile, bool boSystem, uid_t uidOwner, std::vector<dbdirEntry>* pvecEntries,
                    char* pcWhy, size_t ulWhySize)
{
    std::vector<uint8_t> image;
    for (int iAttempt = 1;; iAttempt++) {
        int iFile = _openOwned(strFile, uidOwner, pcWhy, ulWhySize);
        if (iFile < 0)
            return false;
        struct stat st;
        bool boRead = fstat(iFile, &st) == 0;
        if (boRead) {
            image.resize(static_cast<size_t>(st.st_size));
            boRead = toolsReadFileAtPos(iFile, image.data(), image.size(), 0) == static_cast<ssize_t>(image.size());
        }
        int iErrno = errno;
        close(iFile);
        if (!boRead) {
            std::snprintf(pcWhy, ulWhySize, "%s", toolsGetError(iErrno));
            return false;
        }
        if (dbdirStampHolds(image.data(), image.size()) || iAttempt >= kAttempts)
            break;
    }
    return dbdirParse(image.data(), image.size(), boSystem, pvecEntries, pcWhy, ulWhySize);
}

// The partitions' directories NODEnnnn of <path>/<instance>, sorted; false
// with errno when the directory cannot be read.
bool _nodeDirs(const std::string& strInstanceDir, std::vector<std::string>* pvecNodes)
{
    int iDir = _openNoLink(strInstanceDir, O_RDONLY | O_DIRECTORY);
    if (iDir < 0)
        return false;
    // Closed however the walk ends, also when memory refuses a name.
    std::unique_ptr<DIR, int (*)(DIR*)> pdir(fdopendir(iDir), closedir);
    if (pdir == nullptr) {
        int iErrno = errno;
        close(iDir);
        errno = iErrno;
        return false;
    }
    while (struct dirent* pent = readdir(pdir.get())) {
        const char* pzc = pent->d_name;
        struct stat st;
        if (std::strlen(pzc) == 8 && std::strncmp(pzc, "NODE", 4) == 0 &&
            std::all_of(pzc + 4, pzc + 8, [](char c) { return c >= '0' && c <= '9'; }) &&
            fstatat(iDir, pzc, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
            pvecNodes->push_back(strInstanceDir + "/" + pzc);
    }
    pdir.reset();
    std::sort(pvecNodes->begin(), pvecNodes->end());
    return true;
}

// The containers of the database directory (ending in "/") from its control
// file, or from DB2's second copy when the first cannot be read.
void _containers(const std::string& strDbDir, uid_t uidOwner, std::vector<std::string>* pvecPaths, dbdirFiles* pFiles)
{
    char acWhy[2][200] = {"", ""};
    const char* apzcNames[2] = {SPCS_FILE_NAME, SPCS_COPY_NAME};
    for (int i = 0; i < 2; i++) {
        int iFile = _openOwned(strDbDir + apzcNames[i], uidOwner, acWhy[i], sizeof acWhy[i]);
        if (iFile < 0)
            continue;
        bool boOk = spcsFileContainers(iFile, strDbDir, pvecPaths, acWhy[i], sizeof acWhy[i]);
        close(iFile);
        if (boOk)
            return;
    }
    std::string strWhy = std::string(acWhy[0]) + " (" + SPCS_COPY_NAME + ": " + acWhy[1] + ")";
    _why(pFiles, strDbDir + SPCS_FILE_NAME, strWhy.c_str());
}

// Adds the resolved form of the path; one that does not resolve is nothing
// that can be opened.
void _addResolved(const std::string& str, std::vector<std::string>* pvec)
{
    char acReal[PATH_MAX];
    if (realpath(str.c_str(), acReal) != nullptr)
        pvec->push_back(acReal);
}

void _unique(std::vector<std::string>* pvec)
{
    std::sort(pvec->begin(), pvec->end());
    pvec->erase(std::unique(pvec->begin(), pvec->end()), pvec->end());
}

} // namespace

bool dbdirStampHolds(const uint8_t* pImage, size_t ulSize) noexcept
{
    return ulSize >= DBDIR_HEADER_SIZE + DBDIR_STAMP_SIZE &&
           std::memcmp(pImage + DBDIR_STAMP_AT, pImage + ulSize - DBDIR_STAMP_SIZE, DBDIR_STAMP_SIZE) == 0;
}

bool dbdirParse(const uint8_t* pImage, size_t ulSize, bool boSystem, std::vector<dbdirEntry>* pvecEntries, char* pcWhy,
                size_t ulWhySize) noexcept
{
    try {
        if (ulSize < DBDIR_HEADER_SIZE + DBDIR_STAMP_SIZE) {
            std::snprintf(pcWhy, ulWhySize, "damaged: %zu bytes, shorter than its header", ulSize);
            return false;
        }
        if (!dbdirStampHolds(pImage, ulSize)) {
            std::snprintf(pcWhy, ulWhySize, "damaged: the stamp of its header is not repeated at its end");
            return false;
        }
        obytes image(pImage, ulSize);
        auto iCount = static_cast<int16_t>(get_be16(image, DBDIR_COUNT_AT));
        auto iDeleted = static_cast<int16_t>(get_be16(image, DBDIR_DELETED_AT));
        size_t ulFixed = DBDIR_HEADER_SIZE + DBDIR_STAMP_SIZE + 2 * static_cast<size_t>(std::max<int16_t>(iDeleted, 0));
        if (iCount < 0 || iDeleted < 0 || ulFixed > ulSize) {
            std::snprintf(pcWhy, ulWhySize, "damaged: %d entries, %d deleted in %zu bytes", iCount, iDeleted, ulSize);
            return false;
        }
        if (iCount == 0)
            return true;
        size_t ulEntry = (ulSize - ulFixed) / static_cast<size_t>(iCount);
        if (ulEntry < (boSystem ? DBDIR_SYSTEM_ENTRY : kMinEntry)) {
            std::snprintf(pcWhy, ulWhySize, "damaged: %d entries of %zu bytes", iCount, ulEntry);
            return false;
        }
        std::vector<dbdirEntry> vecEntries;
        for (int i = 0; i < iCount; i++) {
            const uint8_t* pEntry = pImage + DBDIR_HEADER_SIZE + static_cast<size_t>(i) * ulEntry;
            dbdirEntry entry;
            entry.strName = _text(pEntry + DBDIR_NAME_AT, kNameWidth);
            if (!boSystem) {
                entry.strSubDir = _text(pEntry + DBDIR_SUBDIR_AT, std::min(kSubDirWidth, ulEntry - DBDIR_SUBDIR_AT));
                // The subdirectory is one name beneath the partition's directory.
                if (entry.strSubDir.empty() || entry.strSubDir == "." || entry.strSubDir == ".." ||
                    entry.strSubDir.find('/') != std::string::npos) {
                    std::snprintf(pcWhy, ulWhySize, "damaged: entry %d: subdirectory \"%s\"", i,
                                  entry.strSubDir.c_str());
                    return false;
                }
            } else {
                // A catalogued database of another instance or host has no files here.
                uint8_t ucType = pEntry[DBDIR_TYPE_AT];
                if (ucType != 0 && ucType != static_cast<uint8_t>(DBDIR_LOCAL_TYPE))
                    continue;
                entry.strPath = _text(pEntry + DBDIR_PATH_AT, kPathWidth);
                if (entry.strPath.empty() || entry.strPath[0] != '/') {
                    std::snprintf(pcWhy, ulWhySize, "damaged: entry %d: database path \"%s\" not absolute", i,
                                  entry.strPath.c_str());
                    return false;
                }
            }
            vecEntries.push_back(std::move(entry));
        }
        pvecEntries->insert(pvecEntries->end(), vecEntries.begin(), vecEntries.end());
        return true;
    } catch (const std::bad_alloc&) {
        std::snprintf(pcWhy, ulWhySize, "%s", toolsGetError(ENOMEM));
        return false;
    }
}

bool dbdirInstanceFiles(std::string_view svHome, const std::vector<std::string>& vecInstances, uid_t uidOwner,
                        dbdirFiles* pFiles) noexcept
{
    try {
        char acWhy[200];
        std::string strSystem = std::string(svHome) + "/sqllib/sqldbdir/sqldbdir";
        std::vector<dbdirEntry> vecDatabases;
        if (!_readDirectory(strSystem, true, uidOwner, &vecDatabases, acWhy, sizeof acWhy))
            _why(pFiles, strSystem, acWhy);
        for (const dbdirEntry& db : vecDatabases) {
            for (const std::string& strInstance : vecInstances) {
                std::vector<std::string> vecNodes;
                std::string strInstanceDir = db.strPath + "/" + strInstance;
                // Several instances may share a home; each has its own directory on the path.
                if (!_nodeDirs(strInstanceDir, &vecNodes)) {
                    if (errno != ENOENT)
                        _why(pFiles, strInstanceDir, toolsGetError(errno));
                    continue;
                }
                for (const std::string& strNode : vecNodes) {
                    // Without a local directory the partition is not this host's:
                    // another host's directory seen through a shared path, or the
                    // empty place where it would be mounted.
                    struct stat st;
                    if (lstat((strNode + "/sqldbdir").c_str(), &st) != 0 && errno == ENOENT)
                        continue;
                    _addResolved(strNode, &pFiles->vecDirs);
                    std::string strLocal = strNode + "/sqldbdir/sqldbdir";
                    std::vector<dbdirEntry> vecLocal;
                    if (!_readDirectory(strLocal, false, uidOwner, &vecLocal, acWhy, sizeof acWhy)) {
                        _why(pFiles, strLocal, acWhy);
                        continue;
                    }
                    for (const dbdirEntry& local : vecLocal)
                        if (local.strName == db.strName)
                            pFiles->vecDbDirs.push_back(strNode + "/" + local.strSubDir + "/");
                }
            }
        }
        _unique(&pFiles->vecDirs);
        _unique(&pFiles->vecDbDirs);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool dbdirInstanceContainers(uid_t uidOwner, dbdirFiles* pFiles) noexcept
{
    try {
        std::vector<std::string> vecPaths;
        for (const std::string& strDbDir : pFiles->vecDbDirs)
            _containers(strDbDir, uidOwner, &vecPaths, pFiles);
        for (const std::string& strPath : vecPaths)
            _addResolved(strPath, &pFiles->vecContainers);
        _unique(&pFiles->vecContainers);
        pFiles->boContainers = true;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
