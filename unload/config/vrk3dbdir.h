// The files of an instance's local databases, for the daemon: the system
// database directory file of the instance home (sqllib/sqldbdir/sqldbdir)
// gives each database's path, the local database directory file of each
// partition (<path>/<instance>/NODEnnnn/sqldbdir/sqldbdir) its subdirectory,
// and the tablespace control file there its containers. Directory files are
// big-endian: a 208-byte header, the entries, 2 x deleted bytes and the
// header's stamp (offset 28) again in the last 4 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

constexpr size_t DBDIR_HEADER_SIZE = 208;
constexpr size_t DBDIR_STAMP_SIZE = 4;
constexpr size_t DBDIR_STAMP_AT = 28;
constexpr size_t DBDIR_COUNT_AT = 20;
constexpr size_t DBDIR_DELETED_AT = 24;
// Offsets in an entry.
constexpr size_t DBDIR_NAME_AT = 9;
constexpr size_t DBDIR_SUBDIR_AT = 19;
constexpr size_t DBDIR_PATH_AT = 28;       // database path of a system directory's entry
constexpr size_t DBDIR_TYPE_AT = 244;      // where the path field ends
constexpr size_t DBDIR_SYSTEM_ENTRY = 248; // the shortest entry that holds path, type and node
constexpr char DBDIR_LOCAL_TYPE = '0';     // a database of this instance, not a catalogued remote one

// One entry of a directory file.
struct dbdirEntry
{
    std::string strName;   // the database's name
    std::string strSubDir; // SQLnnnnn, in a partition's local directory
    std::string strPath;   // the database path, in the system directory
};

// True when the image's stamp is repeated at its end: DB2 rewrites the file
// in place, and an image without it was read while that happened.
bool dbdirStampHolds(const uint8_t* pImage, size_t ulSize) noexcept;

// Appends to *pvecEntries the entries of a directory file's image: of the
// system directory (boSystem) those of the instance's own databases, each
// with its absolute path, of a local directory each with its subdirectory.
// False, nothing appended and the reason in pcWhy (ulWhySize bytes), when the
// image does not hold together.
[[nodiscard]] bool dbdirParse(const uint8_t* pImage, size_t ulSize, bool boSystem, std::vector<dbdirEntry>* pvecEntries,
                              char* pcWhy, size_t ulWhySize) noexcept;

// What a connection of the daemon may read of its instance owner's files:
// every link resolved in both lists.
struct dbdirFiles
{
    std::vector<std::string> vecDirs;       // the partitions' directories <path>/<instance>/NODEnnnn
    std::vector<std::string> vecDbDirs;     // the databases' directories in them, each ending in "/"
    std::vector<std::string> vecContainers; // files, devices and SMS directories the control files name
    bool boContainers = false;              // vecContainers is filled
    std::string strWhy;                     // the first file that gave nothing, and why; empty when every one was read
};

// Fills the directories of *pFiles for the instances (names) whose home is
// svHome, from the directory files. Every file is opened through no link and
// read only when uidOwner owns it; one that is missing, damaged or another's
// gives no database, and the first of them is named in strWhy. False only
// when memory runs out.
[[nodiscard]] bool dbdirInstanceFiles(std::string_view svHome, const std::vector<std::string>& vecInstances,
                                      uid_t uidOwner, dbdirFiles* pFiles) noexcept;

// Fills the containers of *pFiles from the control files of its databases'
// directories (SQLSPCS.2 when SQLSPCS.1 cannot be read), opened as
// dbdirInstanceFiles opens files; a database whose control files give
// nothing is named in strWhy. False only when memory runs out.
[[nodiscard]] bool dbdirInstanceContainers(uid_t uidOwner, dbdirFiles* pFiles) noexcept;
