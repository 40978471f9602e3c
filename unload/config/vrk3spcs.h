// Container records of the tablespace control file: the 65,536-byte record
// layout that the storage readers and the daemon share, the test for a file of
// the other byte order, and the walk over a record's container entries into
// paths. Records are big-endian; each entry is bounded by the record before a
// byte of it is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr uint32_t SPCS_RECORD_SIZE = 65536;
constexpr char SPCS_FILE_NAME[] = "SQLSPCS.1";
constexpr char SPCS_COPY_NAME[] = "SQLSPCS.2"; // DB2's second copy of the same records

// Offsets of the fields of a record.
constexpr size_t SPCS_AT_ID = 8;
constexpr size_t SPCS_AT_NAME = 10;
constexpr size_t SPCS_AT_FLAGS = 144; // also where the name field ends
constexpr size_t SPCS_AT_EXTENT_SIZE = 160;
constexpr size_t SPCS_AT_PREFETCH_SIZE = 164;
constexpr size_t SPCS_AT_NB_PAGES = 1036;
constexpr size_t SPCS_AT_NB_USABLE = 1040;
constexpr size_t SPCS_AT_NB_CONT = 1060;
constexpr size_t SPCS_AT_CONT_LIST_SIZE = 1068;
constexpr size_t SPCS_AT_NB_MAP = 1076;
constexpr size_t SPCS_AT_PAGE_SIZE = 1080;
constexpr size_t SPCS_AT_MAX_CONT_STRIPE = 1156;
constexpr size_t SPCS_AT_MAP_ENTRIES = 1288;
constexpr size_t SPCS_AT_CONT_ENTRIES = 24576;

// Extent sizes DB2 makes, in pages.
constexpr uint32_t SPCS_EXTENT_MIN = 2;
constexpr uint32_t SPCS_EXTENT_MAX = 256;

// One container entry as it stands in a record; pcPath points into the record
// and is not ended there.
struct spcsCont
{
    uint32_t ulType; // container type word
    uint32_t ulNbPages;
    uint32_t ulNbUsablePages;
    uint32_t ulPageSize;
    const char* pcPath;
    size_t ulPathLength;
};

// True when the record (ulSize bytes, at least SPCS_RECORD_SIZE) was written
// little-endian: read big-endian its page size is none DB2 makes, byte-swapped
// its page and extent sizes both are.
bool spcsIsOtherByteOrder(const uint8_t* pRecord, size_t ulSize) noexcept;

// Reads the container entry at *pulEntry (SPCS_AT_CONT_ENTRIES for the first)
// into *pCont and moves *pulEntry to the next one. False, nothing read, when
// the entry or its path's end lies past the record.
bool spcsReadCont(const uint8_t* pRecord, size_t ulSize, size_t* pulEntry, spcsCont* pCont) noexcept;

// The container's path: an absolute one as it is, a relative or empty one
// under the database directory svDir (which ends in "/").
std::string spcsContPath(const spcsCont& cont, std::string_view svDir);

// Appends to *pvecPaths the container paths that the live records (id not
// negative) of the control file open on iFile name, completed with svDir as
// spcsContPath does; a remainder shorter than a record holds none. False,
// with the reason in pcWhy (ulWhySize bytes) and nothing appended, when the file cannot be
// read, is of the other byte order, or holds a live record without
// containers or whose entries run past it.
[[nodiscard]] bool spcsFileContainers(int iFile, std::string_view svDir, std::vector<std::string>* pvecPaths,
                                      char* pcWhy, size_t ulWhySize) noexcept;
