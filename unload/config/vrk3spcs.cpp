// Container records of the tablespace control file, for the storage readers
// (one record by tablespace name) and for the daemon (every container that a
// database's control file names).
#include "vrk3spcs.h"

#include "obytes.h"
#include "otools.h"
#include "vrk3tools.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <sys/stat.h>

namespace {

constexpr size_t CONT_PATH = 52; // offset of the path in a container entry

bool _spcsIsPageSize(uint32_t ul)
{
    return ul == 4096 || ul == 8192 || ul == 16384 || ul == 32768;
}

// Length of the zero-ended text from ulOffset; -1 when no zero byte lies
// before the end of the record.
long _spcsTextLength(obytes record, size_t ulOffset)
{
    // An offset at the record's end gives -1, while a zero byte at the offset itself gives 0, so
    // an empty text differs from an unended one.
    for (size_t ul = ulOffset; ul < record.size(); ul++)
        if (record[ul] == 0)
            return static_cast<long>(ul - ulOffset);
    return -1;
}

} // namespace

bool spcsIsOtherByteOrder(const uint8_t* pRecord, size_t ulSize) noexcept
{
    obytes record(pRecord, ulSize);
    if (!obytesFits(record, SPCS_AT_PAGE_SIZE, 4) || !obytesFits(record, SPCS_AT_EXTENT_SIZE, 4))
        return false;
    uint32_t ulPage = get_be32(record, SPCS_AT_PAGE_SIZE);
    // The page size is tested both ways below, the extent only swapped. Example: a little-endian
    // 4096 has the bytes 00 10 00 00, reads as 1048576 and gives 4096 when swapped; the extent
    // must then also lie within 2 to 256.
    uint32_t ulExtent = __builtin_bswap32(get_be32(record, SPCS_AT_EXTENT_SIZE));
    return !_spcsIsPageSize(ulPage) && _spcsIsPageSize(__builtin_bswap32(ulPage)) && ulExtent >= SPCS_EXTENT_MIN &&
           ulExtent <= SPCS_EXTENT_MAX;
}

bool spcsReadCont(const uint8_t* pRecord, size_t ulSize, size_t* pulEntry, spcsCont* pCont) noexcept
{
    obytes record(pRecord, ulSize);
    size_t ulEntry = *pulEntry;
    // The 52 fixed bytes are checked before the path is looked for. Its length decides where the
    // next entry starts: after an entry at 24576 with a 6-byte path, at 24576 + 52 + 6 + 1 =
    // 24635.
    long lPath = obytesFits(record, ulEntry, CONT_PATH) ? _spcsTextLength(record, ulEntry + CONT_PATH) : -1;
    if (lPath < 0)
        return false;
    pCont->ulType = get_be32(record, ulEntry);
    pCont->ulNbPages = get_be32(record, ulEntry + 4);
    pCont->ulNbUsablePages = get_be32(record, ulEntry + 8);
    pCont->ulPageSize = get_be32(record, ulEntry + 20);
    // No copy is made: the pointer holds only as long as the caller keeps the record's bytes.
    pCont->pcPath = reinterpret_cast<const char*>(pRecord + ulEntry + CONT_PATH);
    pCont->ulPathLength = static_cast<size_t>(lPath);
    *pulEntry = ulEntry + CONT_PATH + static_cast<size_t>(lPath) + 1;
    return true;
}

std::string spcsContPath(const spcsCont& cont, std::string_view svDir)
{
    std::string strPath;
    if (cont.ulPathLength == 0 || cont.pcPath[0] != '/')
        strPath = svDir;
    strPath.append(cont.pcPath, cont.ulPathLength);
    return strPath;
}

bool spcsFileContainers(int iFile, std::string_view svDir, std::vector<std::string>* pvecPaths, char* pcWhy,
                        size_t ulWhySize) noexcept
{
    // The function is noexcept, so an allocation failure that left it would end the process; here
    // it becomes a reason.
    try {
        struct stat st;
        if (fstat(iFile, &st) != 0) {
            std::snprintf(pcWhy, ulWhySize, "%s", toolsGetError(errno));
            return false;
        }
        std::unique_ptr<uint8_t[]> pRecord(new uint8_t[SPCS_RECORD_SIZE]);
        // Paths gather here first, so that a damaged later record leaves the caller's list as it
        // was.
        std::vector<std::string> vecPaths;
        // The division drops a remainder: 200000 bytes give 3 records and leave 3392 bytes unread.
        // An empty file gives no record and succeeds.
        int64_t llRecords = static_cast<int64_t>(st.st_size) / SPCS_RECORD_SIZE;
        for (int64_t ll = 0; ll < llRecords; ll++) {
            int64_t llAt = ll * SPCS_RECORD_SIZE;
            ssize_t lRead = toolsReadFileAtPos(iFile, pRecord.get(), SPCS_RECORD_SIZE, llAt);
            if (lRead != static_cast<ssize_t>(SPCS_RECORD_SIZE)) {
                std::snprintf(pcWhy, ulWhySize, "%s", lRead < 0 ? toolsGetError(errno) : "short read");
                return false;
            }
            obytes record(pRecord.get(), SPCS_RECORD_SIZE);
            if (static_cast<int16_t>(get_be16(record, SPCS_AT_ID)) < 0)
                continue; // a free slot
            // Tested before the count is used: a little-endian count of 1 would read as 16777216
            // and be reported as damage.
            if (spcsIsOtherByteOrder(pRecord.get(), SPCS_RECORD_SIZE)) {
                std::snprintf(pcWhy, ulWhySize, "%s", TOOLS_OTHER_BYTE_ORDER);
                return false;
            }
            auto iNbCont = static_cast<int32_t>(get_be32(record, SPCS_AT_NB_CONT));
            if (iNbCont <= 0) {
                std::snprintf(pcWhy, ulWhySize, "damaged: record at byte %lld: %d containers",
                              static_cast<long long>(llAt), iNbCont);
                return false;
            }
            size_t ulEntry = SPCS_AT_CONT_ENTRIES;
            // A huge count cannot make this loop long: an entry takes at least 53 bytes, so at
            // most 772 fit from byte 24576 to the record's end.
            for (int32_t i = 0; i < iNbCont; i++) {
                spcsCont cont;
                if (!spcsReadCont(pRecord.get(), SPCS_RECORD_SIZE, &ulEntry, &cont)) {
                    std::snprintf(pcWhy, ulWhySize,
                                  "damaged: record at byte %lld: container %d of %d runs past the record",
                                  static_cast<long long>(llAt), i, iNbCont);
                    return false;
                }
                // The path is copied into a string before the next read overwrites the buffer that
                // cont points into.
                vecPaths.push_back(spcsContPath(cont, svDir));
            }
        }
        pvecPaths->insert(pvecPaths->end(), vecPaths.begin(), vecPaths.end());
        return true;
    } catch (const std::bad_alloc&) {
        std::snprintf(pcWhy, ulWhySize, "%s", toolsGetError(ENOMEM));
        return false;
    }
}
