// Tablespace control file SQLSPCS.1: finds the 65,536-byte record of one
// tablespace in a partition's database directory, locally or through the daemon
// of the partition's host, and turns it into a tablespace descriptor with its
// container list and, for DMS, its stripe map.
//
// The record is big-endian and is decoded field by field. Counts read from it
// (containers, stripe-map entries, containers per stripe) are checked against
// the record: a record whose entries would run past its end is reported, never
// read beyond.
#pragma once

#include "ofail.h"
#include "vrk3spcs.h"

#include <cstddef>
#include <cstdint>

struct ochar;
struct olist;

// Return-code words of the module (0x0119).
constexpr uint32_t FICCONT_RC_ACCESS = 0x0119A001; // the file cannot be reached
// A record that does not hold together; damaged input.
constexpr uint32_t FICCONT_RC_DAMAGED = orcDamagedCode(0x01190000, 2);
constexpr uint32_t FICCONT_RC_MEMORY = 0x0119A7D2;
// A file of the other byte order (TOOLS_OTHER_BYTE_ORDER): not read, no damage.
constexpr uint32_t FICCONT_RC_BYTE_ORDER = 0x0119A003;

// Layout of a record.
constexpr uint32_t FICCONT_RECORD_SIZE = SPCS_RECORD_SIZE;
// Extent sizes DB2 makes, in pages.
constexpr uint32_t FICCONT_EXTENT_MIN = SPCS_EXTENT_MIN;
constexpr uint32_t FICCONT_EXTENT_MAX = SPCS_EXTENT_MAX;
constexpr const char* FICCONT_FILE_NAME = SPCS_FILE_NAME;

constexpr uint32_t FICCONT_TYPE_SMS = 1;
constexpr uint32_t FICCONT_TYPE_DMS = 2;
constexpr uint32_t FICCONT_F_TYPE = 0x3;
constexpr uint32_t FICCONT_F_AUTO_STORAGE = 0x1000;
constexpr uint32_t FICCONT_F_AUTO_RESIZE = 0x2000;
// Bit of a container type word: an extent of header pages precedes the data.
constexpr uint32_t FICCONT_CONT_EXTENT_HEADER = 0x4;

// One container of the tablespace (item of a value list).
struct ficcontCont
{
    void* next;
    uint32_t ulType;          // container type word as read
    uint32_t ulNbHeaderPages; // extent size when the type has bit 0x4, else 1
    uint32_t ulNbPages;
    uint32_t ulNbUsablePages;
    uint32_t ulPageSize;
    ochar* pcharPath; // CCSID 850; relative paths completed with the database directory
};

// One stripe of a DMS stripe map (item of a value list).
struct ficcontMapCb
{
    void* next;
    uint32_t ulLastPageInStripe;
    uint32_t ulLastExtentInStripe;
    uint32_t ulFirstExtentOnRefCont;
    uint32_t ulLastExtentOnRefCont;
    uint32_t ulNbContInStripe;
    uint32_t* pulContId; // ulNbContInStripe container indexes, owned
};

// The tablespace on one partition. Owns its strings and lists.
struct ficcontTBS
{
    int32_t iNumNode;
    int32_t boRemote;    // 1 when read through the daemon
    ochar* pcharNetname; // host of the partition (the caller's string, taken over)
    int16_t sTbspaceId;
    ochar* pcharTbsName; // in the database CCSID
    uint32_t ulFlags;    // type in bits 0-1
    uint32_t ulExtentSize;
    uint32_t ulPrefetchSize;
    uint32_t ulNbPages;
    uint32_t ulNbUsablePages;
    int32_t iNbContainers;
    uint32_t ulContListSize;
    int32_t iNbMapCbEntries;
    uint32_t ulPageSize;
    uint32_t ulMaxContInStripe; // the container count when the record holds 0
    olist* plistMapCb;          // ficcontMapCb; DMS only
    olist* plistCont;           // ficcontCont; none when no container path was given
};

// Appends the descriptor of tablespace pcharTS read from pcharContPath +
// "SQLSPCS.1" (pcharContPath ends in "/") to the reference list *pplist,
// creating the list when it is none. The list does not own the descriptors.
// pcharNetname is taken over when the tablespace is found. Returns 0 also when
// the file is absent or no record matches (nothing appended);
// FICCONT_RC_ACCESS after VRKU338E when the file cannot be reached or read;
// FICCONT_RC_DAMAGED after VRKU347E naming the file, the record, the
// tablespace and the damage when the matching record is damaged.
uint32_t ficcontGetLocalPart(olist** pplist, ochar* pcharNetname, const ochar* pcharDbName, const ochar* pcharTS,
                             const ochar* pcharContPath, int32_t iNumNode);

// The same through the daemon of host pcharNetname, which opens the file as
// the instance owner and searches it itself. FICCONT_RC_ACCESS after VRKU339E
// when the file cannot be opened; a search that fails is reported (VRKU339E)
// with FICCONT_RC_ACCESS as well, so that a partition is never silently lost.
[[nodiscard]] uint32_t ficcontGetRemotePart(olist** pplist, ochar* pcharNetname, const ochar* pcharDbName,
                                            const ochar* pcharTS, const ochar* pcharContPath, int32_t iNumNode,
                                            const ochar* pcharInstanceUser);

// Decodes one record into the caller's zero-filled descriptor when it is the
// record of pcharTbsNameUtf8 (UTF-8, trailing blanks ignored, case-sensitive);
// *pboFound is 1 or 0. A record whose id is negative never matches. On a match
// pcharNetname is stored in the descriptor (the caller passes it over). Returns
// 0, FICCONT_RC_MEMORY or FICCONT_RC_DAMAGED, the descriptor then holding what
// was built and *pboFound being 0: entries beyond the record, a path without
// its end, a page size other than 4, 8, 16 or 32 KiB, an extent size outside
// FICCONT_EXTENT_MIN to FICCONT_EXTENT_MAX, stripes out of order, or a DMS
// container too small for its header pages and the extents the stripes give
// it. The reason goes to pcWhy (ulWhySize bytes) when given. ulRecordSize is
// the number of bytes that pRecord holds.
[[nodiscard]] uint32_t ficcontGetTBSSegment(const uint8_t* pRecord, uint32_t ulRecordSize, ochar* pcharNetname,
                                            const ochar* pcharTbsNameUtf8, const ochar* pcharContPath, int32_t iNumNode,
                                            ficcontTBS* pTbs, int* pboFound, char* pcWhy = nullptr,
                                            size_t ulWhySize = 0);

// The result list: a reference list whose destroy procedure is ficcontDestroy.
olist* ficcontCreateList();

// Writes the whole list under the trace word "$FICCONT"; nothing for none.
void ficcontDumpCont(olist* plist);

// Deep copy (strings and both lists); none for none or when memory is short.
ficcontTBS* ficcontClone(const ficcontTBS* pTbs);

// Destroys the strings and lists, then the descriptor; none is accepted.
void ficcontDestroy(ficcontTBS* pTbs);
