// Where a database lives: its path and real name from the system database
// directory (DB2's directory scan), and its subdirectory SQLnnnnn on a
// partition, from the local database directory through DB2 or from the
// node's file sqldbdir/sqldbdir read here or through the daemon of its host.
// The file is big-endian and may be rewritten by DB2 while it is read: a
// stamp at offset 28, repeated in its last 4 bytes, tells a whole image.
#include "vrk3db2util.h"
#include "vrk3db2util_int.h"

#include "db2api.h"
#include "obytes.h"
#include "ochar.h"
#include "ofail.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "vrk3tools.h"
#include "zalnet_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

OMSGS_MODULE("$DB2UTL", "$DB2UTLD");

namespace {

// Layout of a local database directory file.
constexpr int64_t kHeaderSize = 208;
constexpr int64_t kStampSize = 4;
constexpr int64_t kVersionAt = 18;
constexpr int64_t kCountAt = 20;
constexpr int64_t kDeletedAt = 24;
constexpr int64_t kStampAt = 28;
constexpr int64_t kNameAt = 9;
constexpr int64_t kSubDirAt = 19;
// The name field runs up to the subdirectory.
constexpr int64_t kNameWidth = kSubDirAt - kNameAt;
// One byte of subdirectory at least, so the entry holds both fields.
constexpr int64_t kMinEntry = kSubDirAt + 1;

// One piece of a remote read: the protocol's largest block (65,552 bytes),
// rounded down.
constexpr int64_t kRemoteBlock = 65536;

// DB2NODE=n, handed to putenv: the environment keeps pointing at it.
char acStrEnv[100];

struct _dirFreeDeleter
{
    void operator()(void* pv) const { std::free(pv); }
};
using _dirBlock = std::unique_ptr<unsigned char, _dirFreeDeleter>;

char* _copyText(const char* pc, size_t ulLen)
{
    char* pzc = static_cast<char*>(std::malloc(ulLen + 1));
    if (pzc != nullptr) {
        std::memcpy(pzc, pc, ulLen);
        pzc[ulLen] = '\0';
    }
    return pzc;
}

void _replace(char** ppzc, char* pzcNew)
{
    std::free(*ppzc);
    *ppzc = pzcNew;
}

// Drive up to its first blank (or the end of the field).
char* _drive(const sqledinfo* pe)
{
    const char* pcEnd = static_cast<const char*>(std::memchr(pe->drive, ' ', sizeof pe->drive));
    size_t ulLen = pcEnd != nullptr ? static_cast<size_t>(pcEnd - pe->drive) : sizeof pe->drive;
    return _copyText(pe->drive, strnlen(pe->drive, ulLen));
}

std::string _nodeFile(const ochar* pocharNodeDir)
{
    std::string str = ocharGetBuffer(pocharNodeDir);
    if (str.empty() || str.back() != '/')
        str += '/';
    return str + "sqldbdir/sqldbdir";
}

} // namespace

uint32_t _db2utilGetDatabaseDir(const char* pzcName, const char* pzcPath, char** ppzcDrive, char** ppzcDatabase)
{
    OMSGS_TRACE_IN("_db2utilGetDatabaseDir");
    *ppzcDrive = nullptr;
    // The key holds 8 bytes: a longer name matches no entry, and cutting it
    // could match another database.
    size_t ulName = std::strlen(pzcName);
    if (ulName > SQL_DBNAME_SZ) {
        OMSGS_TRACE("Name %s longer than %d bytes: not in the directory\n", pzcName, SQL_DBNAME_SZ);
        OMSGS_TRACE_OUT("_db2utilGetDatabaseDir", DB2UTIL_RC_NOT_FOUND);
        return DB2UTIL_RC_NOT_FOUND;
    }
    struct sqlca ca;
    std::memset(&ca, 0, sizeof ca);
    uint16_t usCount = 0, usHandle = 0;
    uint16_t usPathLen = pzcPath != nullptr ? static_cast<uint16_t>(std::strlen(pzcPath)) : 0;
    sqlgdosd(usPathLen, &ca, &usCount, &usHandle, const_cast<char*>(pzcPath));
    if (ca.sqlcode != 0) {
        _db2utilGetErrorInfo(&ca);
        uint32_t ulRc = ca.sqlcode == -1031 ? DB2UTIL_RC_NOT_FOUND : DB2UTIL_RC_DIRECTORY;
        OMSGS_TRACE_OUT("_db2utilGetDatabaseDir", static_cast<int>(ulRc));
        return ulRc;
    }

    char acKey[SQL_DBNAME_SZ];
    std::memset(acKey, ' ', sizeof acKey);
    std::memcpy(acKey, pzcName, ulName);
    uint32_t ulRc = DB2UTIL_RC_NOT_FOUND;
    char* pzcDrive = nullptr;
    char* pzcDatabase = nullptr;
    for (uint16_t us = 0; us < usCount; us++) {
        sqledinfo* pe = nullptr;
        sqlgdgne(usHandle, &pe, &ca);
        if (ca.sqlcode != 0 || pe == nullptr) {
            // A scan cut short may hide the entry that wins.
            _db2utilGetErrorInfo(&ca);
            ulRc = DB2UTIL_RC_DIRECTORY;
            break;
        }
        OMSGS_TRACE("Entry %.8s %.8s type %c node %u\n", pe->alias, pe->dbname, pe->type,
                    static_cast<unsigned>(pe->nodenum));
        bool boAlias = std::memcmp(pe->alias, acKey, sizeof acKey) == 0;
        if (!boAlias && std::memcmp(pe->dbname, acKey, sizeof acKey) != 0)
            continue;
        if (pzcPath != nullptr) {
            _replace(&pzcDrive, _copyText(pe->intname, strnlen(pe->intname, sizeof pe->intname)));
        } else if (pe->type == SQL_INDIRECT) {
            _replace(&pzcDrive, _drive(pe));
            _replace(&pzcDatabase, _copyText(pe->dbname, sizeof pe->dbname));
        } else {
            continue;
        }
        ulRc = pzcDrive != nullptr && (pzcPath != nullptr || pzcDatabase != nullptr) ? 0 : DB2UTIL_RC_MEMORY;
        // An alias names one entry: it wins over database names seen before.
        if (boAlias || ulRc != 0)
            break;
    }
    sqlgdcls(usHandle, &ca);

    if (ulRc != 0) {
        std::free(pzcDrive);
        std::free(pzcDatabase);
    } else {
        *ppzcDrive = pzcDrive;
        if (ppzcDatabase != nullptr)
            *ppzcDatabase = pzcDatabase;
        else
            std::free(pzcDatabase);
    }
    OMSGS_TRACE_OUT("_db2utilGetDatabaseDir", static_cast<int>(ulRc));
    return ulRc;
}

uint32_t db2utilGetDBPath(const char* pzcName, char** ppzcPath, char** ppzcDatabase)
{
    *ppzcDatabase = nullptr;
    uint32_t ulRc = _db2utilGetDatabaseDir(pzcName, nullptr, ppzcPath, ppzcDatabase);
    if (ulRc != 0)
        return orcFail(ulRc, vrku312e, pzcName);
    OMSGS_TRACE("Database %s: path %s, name %s\n", pzcName, *ppzcPath, *ppzcDatabase);
    return 0;
}

uint32_t db2utilGetDBDrive(const char* pzcDatabase, const char* pzcPath, int iPartition, char** ppzcSubDir)
{
    std::snprintf(acStrEnv, sizeof acStrEnv, "DB2NODE=%d", iPartition);
    putenv(acStrEnv);
    uint32_t ulRc = _db2utilGetDatabaseDir(pzcDatabase, pzcPath, ppzcSubDir, nullptr);
    if (ulRc != 0)
        return orcFail(ulRc, vrku312e, pzcDatabase);
    return 0;
}

uint32_t _db2utilReadDBDrive(const char* pzcDatabase, const unsigned char* pucImage, int64_t llSize,
                             const char* pzcFile, char** ppzcSubDir, int* piAttempts)
{
    *ppzcSubDir = nullptr;
    if (llSize < kHeaderSize + kStampSize) {
        OMSGS_TRACE("DB Dir file %s: %lld bytes, shorter than its header\n", pzcFile, static_cast<long long>(llSize));
        *piAttempts = 0;
        return DB2UTIL_RC_NOT_FOUND;
    }
    std::span<const unsigned char> image(pucImage, static_cast<size_t>(llSize));
    if (std::memcmp(pucImage + kStampAt, pucImage + llSize - kStampSize, kStampSize) != 0) {
        if (--*piAttempts <= 0) {
            OMSGS_TRACE("Integrity error in DB Dir file %s\n", pzcFile);
            *piAttempts = 0;
            return DB2UTIL_RC_NOT_FOUND;
        }
        return 0;
    }
    *piAttempts = 0;
    int16_t sVersion = static_cast<int16_t>(get_be16(image, kVersionAt));
    int64_t llCount = static_cast<int16_t>(get_be16(image, kCountAt));
    int64_t llDeleted = static_cast<int16_t>(get_be16(image, kDeletedAt));
    OMSGS_TRACE("DB Dir file %s: version %d, %lld entries, %lld deleted\n", pzcFile, sVersion,
                static_cast<long long>(llCount), static_cast<long long>(llDeleted));
    int64_t llEntries = llSize - 2 * llDeleted - kHeaderSize - kStampSize;
    if (llCount <= 0 || llDeleted < 0 || llEntries < llCount * kMinEntry) {
        OMSGS_TRACE("DB Dir file %s: no entry it can hold\n", pzcFile);
        return DB2UTIL_RC_NOT_FOUND;
    }
    int64_t llEntry = llEntries / llCount;
    size_t ulName = std::strlen(pzcDatabase);
    for (int64_t ll = 0; ll < llCount; ll++) {
        const char* pcEntry = reinterpret_cast<const char*>(pucImage + kHeaderSize + ll * llEntry);
        const char* pcName = pcEntry + kNameAt;
        if (strnlen(pcName, kNameWidth) != ulName || std::memcmp(pcName, pzcDatabase, ulName) != 0)
            continue;
        const char* pcSubDir = pcEntry + kSubDirAt;
        *ppzcSubDir = _copyText(pcSubDir, strnlen(pcSubDir, static_cast<size_t>(llEntry - kSubDirAt)));
        if (*ppzcSubDir == nullptr)
            return DB2UTIL_RC_MEMORY;
        OMSGS_TRACE("DB Dir file %s: %s in %s\n", pzcFile, pzcDatabase, *ppzcSubDir);
        return 0;
    }
    return 0;
}

uint32_t db2utilGetLocalDBDriveFromFile(const char* pzcDatabase, const ochar* pocharNodeDir, char** ppzcSubDir,
                                        const ochar* pocharHost)
{
    OMSGS_TRACE_IN("db2utilGetLocalDBDriveFromFile");
    *ppzcSubDir = nullptr;
    std::string strFile = _nodeFile(pocharNodeDir);
    OMSGS_TRACE("Reading %s on %s\n", strFile.c_str(), pocharHost != nullptr ? ocharGetBuffer(pocharHost) : "");
    uint32_t ulRc = 0;
    int iAttempts = DB2UTIL_DBDIR_ATTEMPTS;
    while (iAttempts > 0 && ulRc == 0) {
        uint32_t ulRcTools = 0;
        int64_t llSize = toolsSizeFile(strFile.c_str(), &ulRcTools, 0, 0);
        if (llSize < 0) {
            OMSGS_TRACE("%s: size not known (0x%x)\n", strFile.c_str(), ulRcTools);
            ulRc = DB2UTIL_RC_NOT_FOUND;
            break;
        }
        if (llSize > DB2UTIL_DBDIR_MAX_SIZE) {
            OMSGS_TRACE("%s: %lld bytes, more than a directory file holds\n", strFile.c_str(),
                        static_cast<long long>(llSize));
            ulRc = DB2UTIL_RC_NOT_FOUND;
            break;
        }
        int iFd = toolsOpenFile(strFile.c_str(), &ulRcTools, 0, 0);
        if (iFd < 0) {
            OMSGS_TRACE("%s: not opened (0x%x)\n", strFile.c_str(), ulRcTools);
            // A file gone since its size was taken is a database not listed;
            // any other failure is the file's, and names it.
            ulRc = ulRcTools == TOOLS_RC_ERRNO + ENOENT
                       ? DB2UTIL_RC_NOT_FOUND
                       : orcFail(DB2UTIL_RC_NOT_FOUND, vrku347e, "open", strFile.c_str(),
                                 toolsGetError(static_cast<int>(ulRcTools - TOOLS_RC_ERRNO)));
            break;
        }
        _dirBlock block(static_cast<unsigned char*>(std::malloc(static_cast<size_t>(std::max<int64_t>(llSize, 1)))));
        if (block == nullptr) {
            close(iFd);
            ulRc = DB2UTIL_RC_MEMORY;
            break;
        }
        ssize_t lRead = toolsReadInPipe(iFd, block.get(), static_cast<size_t>(llSize));
        close(iFd);
        if (lRead != static_cast<ssize_t>(llSize)) {
            OMSGS_TRACE("%s: %zd of %lld bytes read\n", strFile.c_str(), lRead, static_cast<long long>(llSize));
            if (--iAttempts <= 0)
                ulRc = DB2UTIL_RC_NOT_FOUND;
            continue;
        }
        ulRc = _db2utilReadDBDrive(pzcDatabase, block.get(), llSize, strFile.c_str(), ppzcSubDir, &iAttempts);
    }
    if (ulRc != 0)
        ulRc = orcFail(ulRc, vrku312e, pzcDatabase);
    OMSGS_TRACE_OUT("db2utilGetLocalDBDriveFromFile", static_cast<int>(ulRc));
    return ulRc;
}

uint32_t db2utilGetRemoteDBDriveFromFile(const char* pzcDatabase, const ochar* pocharNodeDir, char** ppzcSubDir,
                                         const ochar* pocharHost, const ochar* pocharOwner)
{
    OMSGS_TRACE_IN("db2utilGetRemoteDBDriveFromFile");
    *ppzcSubDir = nullptr;
    std::string strFile = _nodeFile(pocharNodeDir);
    const char* pzcHost = ocharGetBuffer(pocharHost);
    OMSGS_TRACE("Reading %s on %s\n", strFile.c_str(), pzcHost);
    uint32_t ulRc = 0;
    int iAttempts = DB2UTIL_DBDIR_ATTEMPTS;
    while (iAttempts > 0 && ulRc == 0) {
        char* pzcError = nullptr;
        int64_t llSize = -1;
        int iSocket = iSOCKETopenFile(pzcHost, ocharGetBuffer(pocharOwner), strFile.c_str(), &llSize, &pzcError);
        if (iSocket < 0) {
            OMSGS_TRACE("%s on %s: %s\n", strFile.c_str(), pzcHost, pzcError != nullptr ? pzcError : "");
            ulRc = DB2UTIL_RC_NOT_FOUND;
            break;
        }
        if (llSize < 0 || llSize > DB2UTIL_DBDIR_MAX_SIZE) {
            OMSGS_TRACE("%s on %s: size %lld out of range\n", strFile.c_str(), pzcHost, static_cast<long long>(llSize));
            // The read has failed already: its code is set below.
            (void)iSOCKETcloseFile(iSocket, &pzcError);
            ulRc = DB2UTIL_RC_NOT_FOUND;
            break;
        }
        _dirBlock block(static_cast<unsigned char*>(std::malloc(static_cast<size_t>(std::max<int64_t>(llSize, 1)))));
        if (block == nullptr) {
            // The read has failed already: its code is set below.
            (void)iSOCKETcloseFile(iSocket, &pzcError);
            ulRc = DB2UTIL_RC_MEMORY;
            break;
        }
        // A request carries one protocol block: a larger file comes in pieces
        // read on from the current position.
        int64_t llDone = 0;
        bool boOpen = true;
        while (llDone < llSize) {
            int64_t llPiece = std::min(kRemoteBlock, llSize - llDone);
            int64_t llGot = iSOCKETreadFile(iSocket, -1, static_cast<int32_t>(llPiece),
                                            reinterpret_cast<char*>(block.get()) + llDone, &pzcError);
            if (llGot < 0)
                boOpen = false; // the failed read closed the connection
            if (llGot != llPiece)
                break;
            llDone += llGot;
        }
        // A close after the last byte loses nothing; a short read is judged below.
        if (boOpen)
            (void)iSOCKETcloseFile(iSocket, &pzcError);
        if (llDone != llSize) {
            OMSGS_TRACE("%s on %s: %lld of %lld bytes read\n", strFile.c_str(), pzcHost, static_cast<long long>(llDone),
                        static_cast<long long>(llSize));
            if (--iAttempts <= 0)
                ulRc = DB2UTIL_RC_NOT_FOUND;
            continue;
        }
        ulRc = _db2utilReadDBDrive(pzcDatabase, block.get(), llSize, strFile.c_str(), ppzcSubDir, &iAttempts);
    }
    if (ulRc != 0)
        ulRc = orcFail(ulRc, vrku312e, pzcDatabase);
    OMSGS_TRACE_OUT("db2utilGetRemoteDBDriveFromFile", static_cast<int>(ulRc));
    return ulRc;
}
