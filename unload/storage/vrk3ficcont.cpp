// Tablespace control file SQLSPCS.1: the record of one tablespace, found by
// name in a partition's database directory (locally, or by the daemon of the
// partition's host), decoded into a tablespace descriptor with its containers
// and its DMS stripe map. Runs in the main process before any worker starts.
#include "vrk3ficcont.h"
#include "vrk3ficcont_int.h"

#include "oassert.h"
#include "obytes.h"
#include "ochar.h"
#include "ocnvft.h"
#include "olist.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "otools.h"
#include "vrk3spcs.h"
#include "vrk3tools.h"
#include "zalnet_file.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

// Finds one tablespace by name among the fixed-size records of a control file and turns its record
// into a descriptor appended to the caller's list. The local and the remote entry points differ in
// how they fetch a record; both pass it to _ficcontTakeRecord, which calls ficcontGetTBSSegment to
// decode and check it. The decoder works in a fixed order: name, sizes, stripe map, containers,
// then the containers against the stripes. A descriptor owns its strings and its two lists, while
// the netname stays with the caller until a descriptor has been appended.
OMSGS_MODULE("$FICCONT", nullptr);

namespace {

constexpr char FICCONT_TRACE_WORD[] = "$FICCONT";
constexpr uint16_t FICCONT_CCSID_UTF8 = 1208;

// Stripe-map entry.
constexpr size_t MAP_FIXED = 44;
// The count takes bytes 40 to 43, the last of the 44 fixed ones; the container ids follow from
// byte 44, four bytes each.
constexpr size_t MAP_NB_CONT = 40;

// The record buffers come from malloc, so a unique_ptr must give them back with free and not with
// its default delete.
struct FreeDeleter
{
    void operator()(void* p) const { std::free(p); }
};

// Releases the UTF-8 copies of names on every return path of the functions that hold them.
struct OcharDeleter
{
    void operator()(ochar* p) const { ocharDestroy(p); }
};
typedef std::unique_ptr<ochar, OcharDeleter> OcharPtr;

uint16_t _ficcontDbCcsid()
{
    // Without a conversion table the code page is 0, and names are then created with that value.
    return gpcnvft != nullptr ? gpcnvft->ccsidDbMixed : 0;
}

std::string _ficcontText(const ochar* pchar)
{
    // A missing string becomes an empty text, so trace and message calls can pass an absent
    // netname or path as it is.
    if (pchar == nullptr || pchar->data.pcBuffer == nullptr)
        return std::string();
    // The length comes from the string's own used size and not from a closing zero byte.
    return std::string(ocharGetBuffer(pchar), static_cast<size_t>(pchar->iSizeUsed));
}

// A UTF-8 copy of a string; none when it cannot be made, *pboMemory then
// telling whether memory ran out rather than the text not converting.
ochar* _ficcontToUtf8(const ochar* pchar, bool* pboMemory = nullptr)
{
    // The conversion works in place, so it is done on a copy and the caller's string keeps its
    // code page.
    ochar* pcharCopy = ocharClone(pchar);
    int iRc = pcharCopy == nullptr ? OCHAR_RC_NO_MEMORY : ocharConvert(pcharCopy, FICCONT_CCSID_UTF8);
    // Set on success too, so the caller's flag is defined whatever the outcome.
    if (pboMemory != nullptr)
        *pboMemory = iRc == OCHAR_RC_NO_MEMORY;
    if (iRc != 0) {
        ocharDestroy(pcharCopy);
        return nullptr;
    }
    return pcharCopy;
}

// Clears just the four owned pointers and frees nothing: a descriptor that already owns strings or
// lists would lose them here. The plain fields keep their values, which ficcontClone and
// _ficcontTakeRecord rely on.
void _ficcontInitTBS(ficcontTBS* pTbs)
{
    pTbs->pcharNetname = nullptr;
    pTbs->pcharTbsName = nullptr;
    pTbs->plistMapCb = nullptr;
    pTbs->plistCont = nullptr;
}

// Where a damaged record's reason goes: the caller's buffer, or nowhere.
struct _ficcontWhy
{
    char* pc;
    size_t ulSize;
};

// Says why a record does not hold together; the damage code.
__attribute__((format(printf, 2, 3))) uint32_t _ficcontDamage(_ficcontWhy why, const char* pzcFormat, ...)
{
    // A longer reason is cut at 159 characters, which is also what the buffers of the two entry
    // points can hold.
    char ac[160];
    va_list args;
    va_start(args, pzcFormat);
    std::vsnprintf(ac, sizeof ac, pzcFormat, args);
    va_end(args);
    OMSGS_TRACE("Damaged record: %s\n", ac);
    // The trace above has the reason even when the caller gave no buffer for it.
    if (why.pc != nullptr && why.ulSize > 0)
        std::snprintf(why.pc, why.ulSize, "%s", ac);
    return FICCONT_RC_DAMAGED;
}

// Length of a zero-ended text from ulOffset, looked for below ulEnd; -1 when
// no zero byte lies there.
long _ficcontTextLength(obytes record, size_t ulOffset, size_t ulEnd)
{
    // Both limits count: the end of the field, and the end of the record should the field reach
    // past it.
    for (size_t ul = ulOffset; ul < ulEnd && ul < record.size(); ul++)
        if (record[ul] == 0)
            return static_cast<long>(ul - ulOffset);
    return -1;
}

// Id, name and the name match.
[[nodiscard]] uint32_t _ficcontGetTBSHeaderSegment(obytes record, const ochar* pcharTbsNameUtf8, ficcontTBS* pTbs,
                                                   int* pboFound)
{
    *pboFound = 0;
    // The id is a signed 16-bit value: 0xFFFF reads as -1, and such a record counts as not found
    // instead of damaged.
    pTbs->sTbspaceId = static_cast<int16_t>(get_be16(record, SPCS_AT_ID));
    if (pTbs->sTbspaceId < 0)
        return 0;
    // The name field ends where the flags begin, so a text with no zero byte before the flags is
    // no name.
    long lLen = _ficcontTextLength(record, SPCS_AT_NAME, SPCS_AT_FLAGS);
    if (lLen < 0)
        return 0; // no name that any tablespace can have
    // The descriptor keeps the name in the database's code page; the UTF-8 copy made below serves
    // the comparison and is then dropped.
    pTbs->pcharTbsName = ocharCreateFromFixed(record.data() + SPCS_AT_NAME, static_cast<int>(lLen), _ficcontDbCcsid());
    if (pTbs->pcharTbsName == nullptr)
        return FICCONT_RC_MEMORY;
    bool boMemory = false;
    // Both sides are compared in UTF-8, because the name looked for was converted once by the
    // caller before the search began.
    OcharPtr pcharUtf8(_ficcontToUtf8(pTbs->pcharTbsName, &boMemory));
    if (pcharUtf8 == nullptr)
        return boMemory ? FICCONT_RC_MEMORY : 0; // a name that does not convert is not the one looked for
    *pboFound = ocharCompare(pcharUtf8.get(), pcharTbsNameUtf8, ' ') == 0;
    return 0;
}

// Takes the values as the record has them; _ficcontCheckSizes must accept the type and the extent
// size before anything is computed from them.
void _ficcontGetTBSDescSegment(obytes record, ficcontTBS* pTbs)
{
    pTbs->ulFlags = get_be32(record, SPCS_AT_FLAGS);
    pTbs->ulExtentSize = get_be32(record, SPCS_AT_EXTENT_SIZE);
    pTbs->ulPrefetchSize = get_be32(record, SPCS_AT_PREFETCH_SIZE);
}

// The counts are stored unchecked here. The decoder refuses a container count of zero or less
// before it goes on, and the stripe map reader checks the number of its entries.
void _ficcontGetTBSPoolCBSegment(obytes record, ficcontTBS* pTbs)
{
    pTbs->ulNbPages = get_be32(record, SPCS_AT_NB_PAGES);
    pTbs->ulNbUsablePages = get_be32(record, SPCS_AT_NB_USABLE);
    pTbs->iNbContainers = static_cast<int32_t>(get_be32(record, SPCS_AT_NB_CONT));
    pTbs->ulContListSize = get_be32(record, SPCS_AT_CONT_LIST_SIZE);
    pTbs->iNbMapCbEntries = static_cast<int32_t>(get_be32(record, SPCS_AT_NB_MAP));
    pTbs->ulPageSize = get_be32(record, SPCS_AT_PAGE_SIZE);
    pTbs->ulMaxContInStripe = get_be32(record, SPCS_AT_MAX_CONT_STRIPE);
    // A record may leave the maximum at zero; the number of containers then takes its place, so
    // that the length of a map entry can still be worked out. With 3 containers an entry is 44 + 4
    // * 3 = 56 bytes.
    if (pTbs->ulMaxContInStripe == 0)
        pTbs->ulMaxContInStripe = static_cast<uint32_t>(pTbs->iNbContainers);
}

// The type chooses how extents are found, and page and extent sizes size
// every buffer of the readers: SMS or DMS, a page of 4, 8, 16 or 32 KiB and an
// extent of 2 to 256 pages, as DB2 makes them.
[[nodiscard]] uint32_t _ficcontCheckSizes(const ficcontTBS* pTbs, _ficcontWhy why)
{
    // The flags word also carries the automatic storage and resize bits, so the type is masked out
    // before it is compared.
    uint32_t ulType = pTbs->ulFlags & FICCONT_F_TYPE;
    if (ulType != FICCONT_TYPE_SMS && ulType != FICCONT_TYPE_DMS)
        return _ficcontDamage(why, "tablespace type %u is neither SMS nor DMS", ulType);
    switch (pTbs->ulPageSize) {
    case 4096:
    case 8192:
    case 16384:
    case 32768: break;
    default: return _ficcontDamage(why, "page size %u is not 4, 8, 16 or 32 KiB", pTbs->ulPageSize);
    }
    // Both limits are themselves allowed. Refusing zero here also keeps a container from being
    // given zero header pages, since that number can be the extent size.
    if (pTbs->ulExtentSize < FICCONT_EXTENT_MIN || pTbs->ulExtentSize > FICCONT_EXTENT_MAX)
        return _ficcontDamage(why, "extent size %u lies outside %u to %u pages", pTbs->ulExtentSize, FICCONT_EXTENT_MIN,
                              FICCONT_EXTENT_MAX);
    return 0;
}

// A DMS container holds its header pages and the extents that the stripes
// give it: the readers take extent positions from the stripe map.
[[nodiscard]] uint32_t _ficcontCheckContainers(const ficcontTBS* pTbs, _ficcontWhy why)
{
    // The position in the list is the container id that the stripes use, because the list was
    // filled in the order of the record. Sorting or filtering the list would break this match.
    int32_t i = 0;
    for (void* pitem = pTbs->plistCont->pitemTop; pitem != nullptr;
         pitem = static_cast<ficcontCont*>(pitem)->next, i++) {
        auto* pCont = static_cast<const ficcontCont*>(pitem);
        uint64_t ullExtents = 0;
        for (void* pmap = pTbs->plistMapCb->pitemTop; pmap != nullptr; pmap = static_cast<ficcontMapCb*>(pmap)->next) {
            auto* pMapCb = static_cast<const ficcontMapCb*>(pmap);
            for (uint32_t ul = 0; ul < pMapCb->ulNbContInStripe; ul++) {
                if (pMapCb->pulContId[ul] == static_cast<uint32_t>(i)) {
                    // Both ends count: extents 0 to 9 on a container make 10. The map reader has
                    // already refused a last extent below the first, so the difference cannot go
                    // below zero, and 64 bits hold the sum.
                    ullExtents += uint64_t(pMapCb->ulLastExtentOnRefCont) - pMapCb->ulFirstExtentOnRefCont + 1;
                    // A stripe gives a container its extents once, even if its id stands twice in
                    // that stripe.
                    break;
                }
            }
        }
        // With extents of 32 pages, a header of 32 pages and 10 extents, a container needs 32 + 10
        // * 32 = 352 pages. A container that no stripe names must still have room for one extent:
        // with a one-page header that is 1 + 32 = 33 pages.
        uint64_t ullPages = pCont->ulNbHeaderPages + (ullExtents > 0 ? ullExtents : 1) * pTbs->ulExtentSize;
        if (ullPages > pCont->ulNbPages)
            return _ficcontDamage(why, "container %d of %u pages cannot hold %u header pages and %llu extents of %u", i,
                                  pCont->ulNbPages, pCont->ulNbHeaderPages, (unsigned long long)ullExtents,
                                  pTbs->ulExtentSize);
    }
    return 0;
}

// Declared ahead because the list builders below store these procedures in the lists they create,
// while the bodies come later with the other print code.
void _ficcontPrintContDefServices(olist* plist, void* pitem, void* pTarget, int iSize);
void _ficcontPrintMapCbServices(olist* plist, void* pitem, void* pTarget, int iSize);
void _ficcontPrintContListServices(olist* plist, void* pitem, void* pTarget, int iSize);

// Reads the stripes into a new list of the descriptor. On failure the list may be partly filled;
// it stays in the descriptor and goes when the caller destroys that, so nothing is undone here.
[[nodiscard]] uint32_t _ficcontGetTBSMapCBSegment(obytes record, ficcontTBS* pTbs, _ficcontWhy why)
{
    // Entries are spaced for the largest stripe, whatever their own container count. With a
    // maximum of 3, entry 2 starts 2 * 56 = 112 bytes after the first, even if the stripes before
    // it name one container each.
    uint64_t ullStride = MAP_FIXED + 4ull * pTbs->ulMaxContInStripe;
    uint64_t ullCount = static_cast<uint32_t>(pTbs->iNbMapCbEntries);
    if (pTbs->iNbMapCbEntries <= 0 || SPCS_AT_MAP_ENTRIES + ullCount * ullStride > record.size())
        return _ficcontDamage(why, "stripe map of %d entries of %llu bytes", pTbs->iNbMapCbEntries,
                              (unsigned long long)ullStride);
    pTbs->plistMapCb = olistCreate(sizeof(ficcontMapCb), _ficcontMapCbClone, _ficcontMapCbDestroy);
    if (pTbs->plistMapCb == nullptr)
        return FICCONT_RC_MEMORY;
    // Lets ficcontDumpCont print the stripes of this list along with their tablespace.
    pTbs->plistMapCb->procPrintItem = _ficcontPrintMapCbServices;
    // Holds the last extent of the stripe before. The first stripe has none before it and may
    // therefore end at extent 0; if it ends at 29, the next one must end at 30 or later.
    uint32_t ulPrevLast = 0;
    for (uint64_t ull = 0; ull < ullCount; ull++) {
        size_t ulEntry = static_cast<size_t>(SPCS_AT_MAP_ENTRIES + ull * ullStride);
        uint32_t ulNbCont = get_be32(record, ulEntry + MAP_NB_CONT);
        // The stride leaves room for the maximum only.
        if (ulNbCont == 0 || ulNbCont > pTbs->ulMaxContInStripe)
            return _ficcontDamage(why, "stripe %llu names %u containers, the maximum being %u", (unsigned long long)ull,
                                  ulNbCont, pTbs->ulMaxContInStripe);
        // The fixed part starts with four numbers: last page at byte 0, last extent at 4, then the
        // first and last extent on the containers at 8 and 12.
        uint32_t ulLastExtent = get_be32(record, ulEntry + 4);
        uint32_t ulFirstRef = get_be32(record, ulEntry + 8);
        uint32_t ulLastRef = get_be32(record, ulEntry + 12);
        // Stripes follow each other, each giving its containers extents.
        if (ulLastRef < ulFirstRef || (ull > 0 && ulLastExtent <= ulPrevLast))
            return _ficcontDamage(why, "stripe %llu ends at extent %u with extents %u to %u on its containers",
                                  (unsigned long long)ull, ulLastExtent, ulFirstRef, ulLastRef);
        ulPrevLast = ulLastExtent;
        // With no item to copy, the clone procedure hands out a zeroed stripe that has no id array
        // yet.
        auto* pMapCb = static_cast<ficcontMapCb*>(_ficcontMapCbClone(pTbs->plistMapCb, nullptr));
        if (pMapCb == nullptr)
            return FICCONT_RC_MEMORY;
        pMapCb->ulLastPageInStripe = get_be32(record, ulEntry);
        pMapCb->ulLastExtentInStripe = ulLastExtent;
        pMapCb->ulFirstExtentOnRefCont = ulFirstRef;
        pMapCb->ulLastExtentOnRefCont = ulLastRef;
        pMapCb->ulNbContInStripe = ulNbCont;
        pMapCb->pulContId = static_cast<uint32_t*>(std::calloc(ulNbCont > 0 ? ulNbCont : 1, sizeof(uint32_t)));
        if (pMapCb->pulContId == nullptr) {
            // The stripe is not in the list yet, so destroying the descriptor would not reach it
            // and it has to be freed by hand.
            _ficcontMapCbDestroy(pTbs->plistMapCb, pMapCb);
            return FICCONT_RC_MEMORY;
        }
        // Appended before its ids are read: from here on the list holds the stripe, and the return
        // for a wrong id below needs no cleanup.
        olistAppend(pTbs->plistMapCb, pMapCb);
        for (uint32_t ul = 0; ul < ulNbCont; ul++) {
            // Ids count from 0, so with 3 containers 0 to 2 are valid and 3 is refused. The
            // unsigned comparison needs a positive container count, which the decoder has made
            // sure of.
            pMapCb->pulContId[ul] = get_be32(record, ulEntry + MAP_FIXED + 4 * ul);
            // The extent mapping indexes the containers with these ids.
            if (pMapCb->pulContId[ul] >= static_cast<uint32_t>(pTbs->iNbContainers))
                return _ficcontDamage(why, "stripe %llu names container %u of %d", (unsigned long long)ull,
                                      pMapCb->pulContId[ul], pTbs->iNbContainers);
        }
    }
    return 0;
}

// Reads the containers into a new list of the descriptor, in record order. A standard string may
// throw bad_alloc here; _ficcontTakeRecord catches it and releases the descriptor with what the
// list holds so far.
[[nodiscard]] uint32_t _ficcontGetTBSContListSegment(obytes record, const ochar* pcharContPath, ficcontTBS* pTbs,
                                                     _ficcontWhy why)
{
    pTbs->plistCont = olistCreate(sizeof(ficcontCont), _ficcontContClone, _ficcontContDestroy);
    if (pTbs->plistCont == nullptr)
        return FICCONT_RC_MEMORY;
    pTbs->plistCont->procPrintItem = _ficcontPrintContDefServices;
    std::string strDir = _ficcontText(pcharContPath);
    // Passed by address to spcsReadCont, which moves it on to the next container. Nothing else in
    // the loop advances it, as entries vary in length with their paths.
    size_t ulEntry = SPCS_AT_CONT_ENTRIES;
    for (int32_t i = 0; i < pTbs->iNbContainers; i++) {
        spcsCont entry;
        if (!spcsReadCont(record.data(), record.size(), &ulEntry, &entry))
            return _ficcontDamage(why, "container %d of %d runs past the record", i, pTbs->iNbContainers);
        // No name would read the database's own directory as the container.
        if (entry.ulPathLength == 0)
            return _ficcontDamage(why, "container %d of %d has no name", i, pTbs->iNbContainers);
        // The path first: a standard string that cannot grow throws, and the
        // container is not yet held then.
        std::string strPath = spcsContPath(entry, strDir);
        auto* pCont = static_cast<ficcontCont*>(_ficcontContClone(pTbs->plistCont, nullptr));
        if (pCont == nullptr)
            return FICCONT_RC_MEMORY;
        pCont->ulType = entry.ulType;
        // A container flagged for an extent-sized header loses a whole extent to it, 32 pages for
        // an extent size of 32; the others lose a single page. _ficcontCheckContainers adds this
        // number to the space needed.
        pCont->ulNbHeaderPages = (pCont->ulType & FICCONT_CONT_EXTENT_HEADER) ? pTbs->ulExtentSize : 1;
        pCont->ulNbPages = entry.ulNbPages;
        pCont->ulNbUsablePages = entry.ulNbUsablePages;
        pCont->ulPageSize = entry.ulPageSize;
        pCont->pcharPath = ocharCreateFromFixed(strPath.data(), static_cast<int>(strPath.size()), OCHAR_CCSID_850);
        // Still outside the list, so the container is destroyed here and not with the descriptor.
        if (pCont->pcharPath == nullptr) {
            _ficcontContDestroy(pTbs->plistCont, pCont);
            return FICCONT_RC_MEMORY;
        }
        olistAppend(pTbs->plistCont, pCont);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Print procedures: one line per field under the trace word the list printer
// passes as its target.

void _ficcontLine(const char* pzcWord, const char* pzcLabel, const char* pzcValue)
{
    omsgsTraceTo(pzcWord, "%-25s = %s\n", pzcLabel, pzcValue);
}

void _ficcontLineU(const char* pzcWord, const char* pzcLabel, unsigned long ulValue)
{
    omsgsTraceTo(pzcWord, "%-25s = %lu\n", pzcLabel, ulValue);
}

void _ficcontPrintContDefServices(olist*, void* pitem, void* pTarget, int)
{
    const char* pzcWord = static_cast<const char*>(pTarget);
    auto* pCont = static_cast<const ficcontCont*>(pitem);
    omsgsTraceTo(pzcWord, ">>>>>- CONTAINERS ----------------------------\n");
    _ficcontLineU(pzcWord, "TYPE", pCont->ulType);
    _ficcontLineU(pzcWord, "NB PAGE HEADER", pCont->ulNbHeaderPages);
    _ficcontLineU(pzcWord, "NB PAGE IN TBS", pCont->ulNbPages);
    _ficcontLineU(pzcWord, "NB PAGE USABLE IN TBS", pCont->ulNbUsablePages);
    _ficcontLineU(pzcWord, "PAGESIZE", pCont->ulPageSize);
    _ficcontLine(pzcWord, "CONTAINER PATH", _ficcontText(pCont->pcharPath).c_str());
}

void _ficcontPrintMapCbServices(olist*, void* pitem, void* pTarget, int)
{
    const char* pzcWord = static_cast<const char*>(pTarget);
    auto* pMapCb = static_cast<const ficcontMapCb*>(pitem);
    omsgsTraceTo(pzcWord, ">>>>>- MAP CB ----------------------------\n");
    _ficcontLineU(pzcWord, "LAST PAGE IN STRIPE", pMapCb->ulLastPageInStripe);
    _ficcontLineU(pzcWord, "LAST EXTENT IN STRIPE", pMapCb->ulLastExtentInStripe);
    _ficcontLineU(pzcWord, "FIRST EXTENT ON REF CONT", pMapCb->ulFirstExtentOnRefCont);
    _ficcontLineU(pzcWord, "LAST EXTENT ON REF CONT", pMapCb->ulLastExtentOnRefCont);
    _ficcontLineU(pzcWord, "NB CONT IN STRIPE", pMapCb->ulNbContInStripe);
    for (uint32_t ul = 0; ul < pMapCb->ulNbContInStripe; ul++)
        omsgsTraceTo(pzcWord, "\t%-25s = %u\n", "CONT ID FOR THIS STRIPE", pMapCb->pulContId[ul]);
}

void _ficcontPrintContListServices(olist*, void* pitem, void* pTarget, int)
{
    const char* pzcWord = static_cast<const char*>(pTarget);
    // The list of descriptors holds reference items, so the descriptor lies one pointer further
    // on. In the container and stripe lists the item is the structure itself.
    auto* pTbs = static_cast<const ficcontTBS*>(static_cast<olistRefItem*>(pitem)->pRef);
    omsgsTraceTo(pzcWord, ">>>>>- PARTITION ----------------------------\n");
    omsgsTraceTo(pzcWord, "%-25s = %d\n", "NUMNODE", pTbs->iNumNode);
    _ficcontLine(pzcWord, "NETNAME", _ficcontText(pTbs->pcharNetname).c_str());
    omsgsTraceTo(pzcWord, "%-25s = %d\n", "TBSPACEID", pTbs->sTbspaceId);
    _ficcontLine(pzcWord, "TBSNAME", _ficcontText(pTbs->pcharTbsName).c_str());
    _ficcontLineU(pzcWord, "TBS TYPE", pTbs->ulFlags & FICCONT_F_TYPE);
    // The masked bit is printed as it stands: zero means off and another number means on, not
    // necessarily 1.
    _ficcontLineU(pzcWord, "TBS AUTO STORAGE", pTbs->ulFlags & FICCONT_F_AUTO_STORAGE);
    _ficcontLineU(pzcWord, "TBS AUTO RESIZE", pTbs->ulFlags & FICCONT_F_AUTO_RESIZE);
    _ficcontLineU(pzcWord, "EXTENTSIZE", pTbs->ulExtentSize);
    _ficcontLineU(pzcWord, "PREFETCHSIZE", pTbs->ulPrefetchSize);
    _ficcontLineU(pzcWord, "NB PAGE IN TBS", pTbs->ulNbPages);
    _ficcontLineU(pzcWord, "NB PAGE USABLE IN TBS", pTbs->ulNbUsablePages);
    omsgsTraceTo(pzcWord, "%-25s = %d\n", "NB CONT IN TBS", pTbs->iNbContainers);
    _ficcontLineU(pzcWord, "CONT LIST SIZE", pTbs->ulContListSize);
    omsgsTraceTo(pzcWord, "%-25s = %d\n", "NB MAP CB ENTRY", pTbs->iNbMapCbEntries);
    _ficcontLineU(pzcWord, "PAGESIZE", pTbs->ulPageSize);
    _ficcontLineU(pzcWord, "MAX CONT IN STRIPE", pTbs->ulMaxContInStripe);
    // The container list exists only when the decoder was given a container path.
    if (pTbs->plistCont != nullptr)
        olistPrintServices(pTbs->plistCont, pzcWord, 0, 2);
    // An SMS tablespace has no stripe map, so its list pointer stays null and the line below says
    // so.
    if (pTbs->plistMapCb != nullptr)
        olistPrintServices(pTbs->plistMapCb, pzcWord, 0, 2);
    else
        omsgsTraceTo(pzcWord, "PAS DE MAP CB POUR CETTE PARTITION\n");
}

void _ficcontRefDestroy(void* pObject)
{
    ficcontDestroy(static_cast<ficcontTBS*>(pObject));
}

void* _ficcontRefClone(void* pObject)
{
    return ficcontClone(static_cast<const ficcontTBS*>(pObject));
}

// Creates the list on the first call and leaves an existing one alone, so that the descriptors of
// several partitions can be gathered in one list by calls in turn.
[[nodiscard]] uint32_t _ficcontEnsureList(olist** pplist)
{
    if (*pplist == nullptr)
        *pplist = ficcontCreateList();
    return *pplist != nullptr ? 0 : FICCONT_RC_MEMORY;
}

// Appends the descriptor without ownership.
[[nodiscard]] uint32_t _ficcontAppend(olist* plist, ficcontTBS* pTbs)
{
    olistRefItem* pitem = olistCreateRefItem(plist, 0, pTbs);
    // The descriptor is not freed on failure; _ficcontTakeRecord still holds it and does that.
    if (pitem == nullptr)
        return FICCONT_RC_MEMORY;
    olistAppend(plist, pitem);
    return 0;
}

void _ficcontTraceCall(const char* pzcFunction, const ochar* pcharNetname, const ochar* pcharDbName,
                       const ochar* pcharTS, const ochar* pcharContPath, int32_t iNumNode)
{
    OMSGS_TRACE("%s: host(%s) db(%s) ts(%s) path(%s) node(%d)\n", pzcFunction, _ficcontText(pcharNetname).c_str(),
                _ficcontText(pcharDbName).c_str(), _ficcontText(pcharTS).c_str(), _ficcontText(pcharContPath).c_str(),
                iNumNode);
}

// Decodes a record found for the partition and appends it; the netname passes
// to the descriptor on success. ulRecordSize bytes of pRecord are valid.
[[nodiscard]] uint32_t _ficcontTakeRecord(olist* plist, const uint8_t* pRecord, uint32_t ulRecordSize,
                                          ochar* pcharNetname, const ochar* pcharTbsUtf8, const ochar* pcharContPath,
                                          int32_t iNumNode, int boRemote, int* pboFound, char* pcWhy, size_t ulWhySize)
{
    auto* pTbs = static_cast<ficcontTBS*>(std::calloc(1, sizeof(ficcontTBS)));
    if (pTbs == nullptr)
        return FICCONT_RC_MEMORY;
    // Set before decoding, which is possible because the decoder resets the descriptor's pointers
    // but not its plain fields.
    pTbs->boRemote = boRemote;
    uint32_t ulRc = 0;
    // Container paths are built in standard strings: memory running out there
    // is the module's memory code, the descriptor released below.
    try {
        ulRc = ficcontGetTBSSegment(pRecord, ulRecordSize, pcharNetname, pcharTbsUtf8, pcharContPath, iNumNode, pTbs,
                                    pboFound, pcWhy, ulWhySize);
    } catch (const std::bad_alloc&) {
        ulRc = FICCONT_RC_MEMORY;
    }
    // A record of another tablespace also gives code 0, so the found flag has to be asked as well
    // before appending.
    if (ulRc == 0 && *pboFound)
        ulRc = _ficcontAppend(plist, pTbs);
    // Reached on failure and for a record of another name alike. The decoder may already have
    // stored the netname in the descriptor; without clearing it, ficcontDestroy would free a
    // string that the caller still owns and that the local search passes on with its next record.
    if (ulRc != 0 || !*pboFound) {
        pTbs->pcharNetname = nullptr; // still the caller's
        ficcontDestroy(pTbs);
        // Appending can fail after the decoder has set the flag, so it is taken back: a failure
        // does not report a found record.
        if (ulRc != 0)
            *pboFound = 0;
    }
    return ulRc;
}

void _ficcontReport(int boRemote, const ochar* pcharDbName, const char* pzcWhy)
{
    omsgsFMTEDO(boRemote ? vrku339e : vrku338e, _ficcontText(pcharDbName).c_str(), pzcWhy);
}

} // namespace

// ---------------------------------------------------------------------------

olist* ficcontCreateList()
{
    // The two procedures let the generic list copy and destroy whole descriptors through their
    // references.
    olist* plist = olistCreateRef(_ficcontRefClone, _ficcontRefDestroy);
    if (plist != nullptr)
        plist->procPrintItem = _ficcontPrintContListServices;
    return plist;
}

// Code 0 has two meanings, told apart by *pboFound: the record was decoded in full, or it belongs
// to another tablespace. After a failure the descriptor may be partly filled and may point to the
// caller's netname, which must be cleared before the descriptor is destroyed.
uint32_t ficcontGetTBSSegment(const uint8_t* pRecord, uint32_t ulRecordSize, ochar* pcharNetname,
                              const ochar* pcharTbsNameUtf8, const ochar* pcharContPath, int32_t iNumNode,
                              ficcontTBS* pTbs, int* pboFound, char* pcWhy, size_t ulWhySize)
{
    OASSERT(pRecord != NULL && pTbs != NULL && pboFound != NULL);
    // Both parts may be empty; the reason for a damaged record then goes to the trace alone.
    _ficcontWhy why = {pcWhy, ulWhySize};
    _ficcontInitTBS(pTbs);
    *pboFound = 0;
    obytes record(pRecord, ulRecordSize);
    // Refused before a field is read, since the offsets of the fixed fields assume a full record.
    if (ulRecordSize < FICCONT_RECORD_SIZE)
        return _ficcontDamage(why, "record of %u bytes", ulRecordSize);
    // Tested before the first number is taken, because the reads that follow are big-endian and
    // would give wrong ids and counts for a record written the other way round.
    if (spcsIsOtherByteOrder(pRecord, ulRecordSize))
        return FICCONT_RC_BYTE_ORDER;
    // Kept apart from *pboFound, which becomes 1 only at the end: a matching name alone does not
    // make a usable record.
    int boMatch = 0;
    uint32_t ulRc = _ficcontGetTBSHeaderSegment(record, pcharTbsNameUtf8, pTbs, &boMatch);
    // Leaves before the sizes and lists are looked at, so bad values there in another tablespace's
    // record do not stop the search for this one.
    if (ulRc != 0 || !boMatch)
        return ulRc;
    pTbs->iNumNode = iNumNode;
    pTbs->pcharNetname = pcharNetname;
    _ficcontGetTBSDescSegment(record, pTbs);
    _ficcontGetTBSPoolCBSegment(record, pTbs);
    OMSGS_TRACE("Tablespace %d found: flags 0x%x, %d containers, %d stripes\n", pTbs->sTbspaceId, pTbs->ulFlags,
                pTbs->iNbContainers, pTbs->iNbMapCbEntries);
    // Every tablespace has a container; the extent mappings divide by their count.
    if (pTbs->iNbContainers <= 0)
        ulRc = _ficcontDamage(why, "%d containers", pTbs->iNbContainers);
    // The sizes come before the lists because the container list derives its header pages from the
    // extent size, and the final check multiplies by it.
    if (ulRc == 0)
        ulRc = _ficcontCheckSizes(pTbs, why);
    // Stripe maps are read for DMS alone. They come before the containers but need only the
    // container count, which is already known.
    if (ulRc == 0 && (pTbs->ulFlags & FICCONT_F_TYPE) == FICCONT_TYPE_DMS)
        ulRc = _ficcontGetTBSMapCBSegment(record, pTbs, why);
    // Without a path the descriptor is still complete in its numbers, but it has no container list
    // and the check of the containers is skipped.
    if (ulRc == 0 && pcharContPath != nullptr)
        ulRc = _ficcontGetTBSContListSegment(record, pcharContPath, pTbs, why);
    if (ulRc == 0 && pTbs->plistCont != nullptr && (pTbs->ulFlags & FICCONT_F_TYPE) == FICCONT_TYPE_DMS)
        ulRc = _ficcontCheckContainers(pTbs, why);
    *pboFound = ulRc == 0;
    return ulRc;
}

// Returns 0 both when a descriptor was appended and when there is no control file or no record of
// the name, so the caller has to look at the list. The netname belongs to the descriptor once one
// has been appended, and otherwise stays with the caller.
uint32_t ficcontGetLocalPart(olist** pplist, ochar* pcharNetname, const ochar* pcharDbName, const ochar* pcharTS,
                             const ochar* pcharContPath, int32_t iNumNode)
{
    OASSERT(pplist != NULL && pcharTS != NULL && pcharContPath != NULL);
    _ficcontTraceCall("ficcontGetLocalPart", pcharNetname, pcharDbName, pcharTS, pcharContPath, iNumNode);
    if (_ficcontEnsureList(pplist) != 0) {
        _ficcontReport(0, pcharDbName, toolsGetError(ENOMEM));
        return FICCONT_RC_MEMORY;
    }
    // The two parts are joined as they are; no separator is added here.
    std::string strFile = _ficcontText(pcharContPath) + FICCONT_FILE_NAME;

    uint32_t ulRc = 0;
    int64_t llSize = toolsSizeFile(strFile.c_str(), &ulRc, 0, 1);
    if (llSize < 0) {
        // The file tool returns the system's error number on top of a base value. A missing file
        // is an ordinary outcome and gives 0 with nothing appended, unlike other errors.
        if (ulRc == TOOLS_RC_ERRNO + ENOENT) {
            OMSGS_TRACE("No %s\n", strFile.c_str());
            return 0; // no database of this partition here
        }
        // The database is all the message names: the file is said here.
        std::string strWhy = "stat of " + strFile + ": " + toolsGetError(static_cast<int>(ulRc - TOOLS_RC_ERRNO));
        _ficcontReport(0, pcharDbName, strWhy.c_str());
        return FICCONT_RC_ACCESS;
    }
    // The file tool says why (VRKU347E); the partition is lost, so that is a failure.
    int fd = toolsOpenFile(strFile.c_str(), &ulRc, 1, 1);
    if (fd < 0)
        return FICCONT_RC_ACCESS;

    // The name is converted once, before the loop, and then compared with each record.
    OcharPtr pcharUtf8(_ficcontToUtf8(pcharTS));
    std::unique_ptr<uint8_t, FreeDeleter> pRecord(static_cast<uint8_t*>(std::malloc(FICCONT_RECORD_SIZE)));
    if (pcharUtf8 == nullptr || pRecord == nullptr) {
        close(fd);
        _ficcontReport(0, pcharDbName, toolsGetError(ENOMEM));
        return FICCONT_RC_MEMORY;
    }
    // Whole records only: a file of three and a half records gives 3, and the rest is not read.
    int64_t llRecords = llSize / FICCONT_RECORD_SIZE;
    // The code was used by the file tools above. It starts again at 0, which is also the result
    // when the file holds no complete record.
    ulRc = 0;
    for (int64_t ll = 0; ll < llRecords; ll++) {
        // Each read names its own position, so the loop does not depend on where the file pointer
        // stands.
        ssize_t lRead = toolsReadFileAtPos(fd, pRecord.get(), FICCONT_RECORD_SIZE, ll * FICCONT_RECORD_SIZE);
        if (lRead != static_cast<ssize_t>(FICCONT_RECORD_SIZE)) {
            std::string strWhy =
                lRead < 0 ? "read of " + strFile + ": " + toolsGetError(errno) : "short read of " + strFile;
            _ficcontReport(0, pcharDbName, strWhy.c_str());
            ulRc = FICCONT_RC_ACCESS;
            // The loop is left with break and not with return, so that the file is closed in one
            // place below.
            break;
        }
        int boFound = 0;
        char acWhy[160] = "";
        ulRc = _ficcontTakeRecord(*pplist, pRecord.get(), FICCONT_RECORD_SIZE, pcharNetname, pcharUtf8.get(),
                                  pcharContPath, iNumNode, 0, &boFound, acWhy, sizeof acWhy);
        // Three kinds of failure get three messages: memory, a file of the other byte order, and
        // damage. The last adds the byte position of the record and the decoder's reason.
        if (ulRc == FICCONT_RC_MEMORY) {
            _ficcontReport(0, pcharDbName, toolsGetError(ENOMEM));
            break;
        }
        if (ulRc == FICCONT_RC_BYTE_ORDER) {
            ulRc = orcFail(ulRc, vrku347e, "read", strFile.c_str(), TOOLS_OTHER_BYTE_ORDER);
            break;
        }
        if (ulRc != 0) {
            ulRc = orcDamaged(ulRc, strFile.c_str(), "record of tablespace %s at byte %lld: %s",
                              _ficcontText(pcharTS).c_str(), (long long)(ll * FICCONT_RECORD_SIZE), acWhy);
            break;
        }
        if (boFound)
            break; // the first record of the name wins
    }
    close(fd);
    return ulRc;
}

// Works like the local search, but the other host looks for the record and sends back one at most.
// A file that cannot be opened is a failure here whatever the cause, a missing one included.
uint32_t ficcontGetRemotePart(olist** pplist, ochar* pcharNetname, const ochar* pcharDbName, const ochar* pcharTS,
                              const ochar* pcharContPath, int32_t iNumNode, const ochar* pcharInstanceUser)
{
    OASSERT(pplist != NULL && pcharTS != NULL && pcharContPath != NULL);
    _ficcontTraceCall("ficcontGetRemotePart", pcharNetname, pcharDbName, pcharTS, pcharContPath, iNumNode);
    if (_ficcontEnsureList(pplist) != 0) {
        _ficcontReport(1, pcharDbName, toolsGetError(ENOMEM));
        return FICCONT_RC_MEMORY;
    }
    std::string strFile = _ficcontText(pcharContPath) + FICCONT_FILE_NAME;
    std::string strHost = _ficcontText(pcharNetname);
    std::string strUser = _ficcontText(pcharInstanceUser);

    char* pzcError = nullptr;
    int64_t llSize = -1;
    int iConnection = iSOCKETopenFile(strHost.c_str(), strUser.c_str(), strFile.c_str(), &llSize, &pzcError);
    // No connection was made, so there is nothing to close on this path.
    if (iConnection < 0) {
        _ficcontReport(1, pcharDbName, pzcError != nullptr ? pzcError : "");
        return FICCONT_RC_ACCESS;
    }
    OcharPtr pcharUtf8(_ficcontToUtf8(pcharTS));
    std::unique_ptr<uint8_t, FreeDeleter> pRecord(static_cast<uint8_t*>(std::malloc(FICCONT_RECORD_SIZE)));
    if (pcharUtf8 == nullptr || pRecord == nullptr) {
        // Closing a remote file after its use or failure loses nothing.
        (void)iSOCKETcloseFile(iConnection, &pzcError);
        _ficcontReport(1, pcharDbName, toolsGetError(ENOMEM));
        return FICCONT_RC_MEMORY;
    }
    // An unknown or empty size becomes 0 records.
    int64_t llRecords = llSize > 0 ? llSize / FICCONT_RECORD_SIZE : 0;
    // The search call takes a 32-bit count, so a larger one is limited before the cast instead of
    // being cut by it.
    if (llRecords > INT32_MAX)
        llRecords = INT32_MAX;
    // Cleared so that a failure of the search cannot be reported with a text left over from
    // opening the file.
    pzcError = nullptr;
    // Gives the number of bytes received, 0 when no record was found, or a negative value on
    // failure.
    int iGot = iSOCKETgetContainers(iConnection, pcharUtf8.get(), static_cast<int32_t>(FICCONT_RECORD_SIZE),
                                    static_cast<int32_t>(llRecords), _ficcontDbCcsid(),
                                    reinterpret_cast<char*>(pRecord.get()), &pzcError);
    uint32_t ulRc = 0;
    if (iGot < 0) {
        // The search failed, which is not the same as no record: report it
        // (the connection is already closed).
        _ficcontReport(1, pcharDbName, pzcError != nullptr ? pzcError : "");
        return FICCONT_RC_ACCESS;
    }
    // The record is decoded and its name compared again on this side. The received length goes
    // along, so a record that arrived short is refused as damaged and not read past its end.
    if (iGot > 0) {
        int boFound = 0;
        char acWhy[160] = "";
        ulRc = _ficcontTakeRecord(*pplist, pRecord.get(), static_cast<uint32_t>(iGot), pcharNetname, pcharUtf8.get(),
                                  pcharContPath, iNumNode, 1, &boFound, acWhy, sizeof acWhy);
        if (ulRc == FICCONT_RC_MEMORY)
            _ficcontReport(1, pcharDbName, toolsGetError(ENOMEM));
        else if (ulRc == FICCONT_RC_BYTE_ORDER)
            ulRc = orcFail(ulRc, vrku347e, "read", (strHost + ":" + strFile).c_str(), TOOLS_OTHER_BYTE_ORDER);
        else if (ulRc != 0)
            ulRc = orcDamaged(ulRc, (strHost + ":" + strFile).c_str(), "record of tablespace %s: %s",
                              _ficcontText(pcharTS).c_str(), acWhy);
        else if (!boFound)
            OMSGS_TRACE("The daemon's record is not that of the tablespace\n");
    }
    // Closing a remote file after its use or failure loses nothing.
    (void)iSOCKETcloseFile(iConnection, &pzcError);
    return ulRc;
}

// Prints each descriptor, and through its print procedure also the containers and stripes, under
// the module's trace word.
void ficcontDumpCont(olist* plist)
{
    if (plist == nullptr)
        return;
    olistPrintServices(plist, FICCONT_TRACE_WORD, 0, 2);
}

// Makes a deep copy that shares no string or list with its source, so that either can be destroyed
// first.
ficcontTBS* ficcontClone(const ficcontTBS* pTbs)
{
    if (pTbs == nullptr)
        return nullptr;
    auto* pNew = static_cast<ficcontTBS*>(std::malloc(sizeof(ficcontTBS)));
    if (pNew == nullptr)
        return nullptr;
    *pNew = *pTbs;
    // The plain fields are copied by now, and so are the source's pointers. These must be cleared
    // before a clone can fail, or ficcontDestroy below would free what the source still owns.
    _ficcontInitTBS(pNew);
    // Collects the result of the clones; a failed one does not stop the others, and the whole copy
    // is dropped at the end.
    bool boOk = true;
    if (pTbs->pcharNetname != nullptr)
        boOk &= (pNew->pcharNetname = ocharClone(pTbs->pcharNetname)) != nullptr;
    if (pTbs->pcharTbsName != nullptr)
        boOk &= (pNew->pcharTbsName = ocharClone(pTbs->pcharTbsName)) != nullptr;
    if (pTbs->plistMapCb != nullptr) {
        boOk &= (pNew->plistMapCb = olistClone(pTbs->plistMapCb)) != nullptr;
        // Carried over by hand so that the copy can be dumped like its source.
        if (pNew->plistMapCb != nullptr)
            pNew->plistMapCb->procPrintItem = pTbs->plistMapCb->procPrintItem;
    }
    if (pTbs->plistCont != nullptr) {
        boOk &= (pNew->plistCont = olistClone(pTbs->plistCont)) != nullptr;
        if (pNew->plistCont != nullptr)
            pNew->plistCont->procPrintItem = pTbs->plistCont->procPrintItem;
    }
    if (!boOk) {
        ficcontDestroy(pNew);
        return nullptr;
    }
    return pNew;
}

// Frees the netname too, so code that has merely lent one to the descriptor must set the pointer
// to null before calling this.
void ficcontDestroy(ficcontTBS* pTbs)
{
    if (pTbs == nullptr)
        return;
    if (pTbs->pcharNetname != nullptr)
        ocharDestroy(pTbs->pcharNetname);
    if (pTbs->pcharTbsName != nullptr)
        ocharDestroy(pTbs->pcharTbsName);
    if (pTbs->plistMapCb != nullptr)
        olistDestroy(pTbs->plistMapCb);
    if (pTbs->plistCont != nullptr)
        olistDestroy(pTbs->plistCont);
    std::free(pTbs);
}

// Serves the list as its copy procedure and the decoder as its allocator: without an item it
// returns a zeroed container.
void* _ficcontContClone(olist*, void* pitem)
{
    auto* pNew = static_cast<ficcontCont*>(std::calloc(1, sizeof(ficcontCont)));
    if (pNew == nullptr || pitem == nullptr)
        return pNew;
    *pNew = *static_cast<const ficcontCont*>(pitem);
    // The copied link points into the source's list, and the copy belongs to none yet.
    pNew->next = nullptr;
    // When the path cannot be copied, the pointer is already null and the structure is all there
    // is to free.
    if (pNew->pcharPath != nullptr && (pNew->pcharPath = ocharClone(pNew->pcharPath)) == nullptr) {
        std::free(pNew);
        return nullptr;
    }
    return pNew;
}

void _ficcontContDestroy(olist*, void* pitem)
{
    auto* pCont = static_cast<ficcontCont*>(pitem);
    OASSERT(pCont != NULL);
    if (pCont == nullptr)
        return;
    if (pCont->pcharPath != nullptr)
        ocharDestroy(pCont->pcharPath);
    std::free(pCont);
}

// Has the same two uses as the container clone. A new stripe gets no id array; the decoder
// allocates that once it knows the count.
void* _ficcontMapCbClone(olist*, void* pitem)
{
    auto* pNew = static_cast<ficcontMapCb*>(std::calloc(1, sizeof(ficcontMapCb)));
    if (pNew == nullptr || pitem == nullptr)
        return pNew;
    *pNew = *static_cast<const ficcontMapCb*>(pitem);
    pNew->next = nullptr;
    // Up to here the pointer is the source's array; sharing it would have both stripes free the
    // same memory.
    pNew->pulContId = nullptr;
    // At least one element is asked for, because calloc may return null for zero elements and that
    // would look like memory running out.
    size_t ulCount = pNew->ulNbContInStripe > 0 ? pNew->ulNbContInStripe : 1;
    pNew->pulContId = static_cast<uint32_t*>(std::calloc(ulCount, sizeof(uint32_t)));
    if (pNew->pulContId == nullptr) {
        std::free(pNew);
        return nullptr;
    }
    const auto* pOld = static_cast<const ficcontMapCb*>(pitem);
    // A source without an array leaves the ids of the copy at zero, as calloc set them.
    if (pOld->pulContId != nullptr)
        std::memcpy(pNew->pulContId, pOld->pulContId, pNew->ulNbContInStripe * sizeof(uint32_t));
    return pNew;
}

void _ficcontMapCbDestroy(olist*, void* pitem)
{
    auto* pMapCb = static_cast<ficcontMapCb*>(pitem);
    OASSERT(pMapCb != NULL);
    if (pMapCb == nullptr)
        return;
    // The ids go first, since the pointer to them lies in the structure freed next.
    std::free(pMapCb->pulContId);
    std::free(pMapCb);
}
