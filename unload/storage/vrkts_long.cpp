// Long-field and LOB values: the bytes a row's descriptor points to in the
// table's long-field or LOB object, copied into the row buffer or written
// into a LOB file through the caller's sink. Pages are read one at a time by
// object page (pool page for DMS, through the object's extent map once per
// extent) into a buffer on the stack. Every field of a descriptor is checked
// against the descriptor's length and the largest value DB2 holds; a failed
// read ends the value with its code rather than copying a page that is not
// there.
#include "vrkts.h"

#include "oassert.h"
#include "obytes.h"
#include "omsgs.h"
#include "ofail.h"
#include "omsgs_table.h"
#include "vrkts_emp.h"

#include <cstdio>
#include <cstring>

OMSGS_MODULE("$TS", "$TSD");

namespace {

constexpr uint32_t LF_SECTOR = 512;
constexpr uint32_t LOB_BLOCK = 1024;
// The largest LOB DB2 holds, and the segment size from which sizes no longer grow.
constexpr uint64_t LOB_MAX_LENGTH = 0x7FFFFFFF;
constexpr uint64_t LOB_SEGMENT_CAP = 0x4000000;
constexpr uint32_t LOB_NO_SEGMENT = 0xFFFFFFFF;
// A size exponent or trailing-segment shift above this makes a segment
// larger than any LOB.
constexpr uint32_t LOB_MAX_SHIFT = 32;

// Where the bytes of a value go: behind the previous ones, or into a LOB sink.
struct _vrktsSink
{
    uint8_t* pDest;
    const vrktsLobSink* pLob;
    uint64_t ullMoved;
};

[[nodiscard]] uint32_t _vrktsPut(_vrktsSink* pSink, const uint8_t* pData, uint32_t ulLen)
{
    if (pSink->pLob != nullptr) {
        uint32_t ulRc = pSink->pLob->procWrite(pSink->pLob->pvWriter, pData, ulLen);
        if (ulRc != 0)
            return ulRc;
    } else {
        std::memcpy(pSink->pDest + pSink->ullMoved, pData, ulLen);
    }
    pSink->ullMoved += ulLen;
    return 0;
}

// A value that cannot be read whole. A descriptor that does not hold together
// is damaged input; a failed page read was named by its reader already. A long
// field is placed by its first sector; a LOB by its descriptor only.
uint32_t _vrktsLongFailed(const char* pzcObject, uint64_t ullLength, int64_t llSector, uint32_t ulRc,
                          const char* pzcWhy)
{
    char acWhere[48] = "";
    if (llSector >= 0)
        std::snprintf(acWhere, sizeof acWhere, " from sector %lld", (long long)llSector);
    if (ulRc == VRKTS_RC_BAD_LONG)
        return orcDamaged(ulRc, pzcObject, "value of %llu bytes%s: %s", (unsigned long long)ullLength, acWhere, pzcWhy);
    if (ulRc == VRKTS_RC_BAD_MAP)
        return orcDamaged(ulRc, pzcObject,
                          "value of %llu bytes%s: an entry of its object's extent map is no extent of the object",
                          (unsigned long long)ullLength, acWhere);
    if (ulRc == VRKTS_RC_PAGE_MISSING)
        return orcDamaged(ulRc, pzcObject, "value of %llu bytes%s: a page of it is not in the source",
                          (unsigned long long)ullLength, acWhere);
    char acText[200];
    std::snprintf(acText, sizeof acText, "%s: value of %llu bytes%s: a page read failed (0x%x)", pzcObject,
                  (unsigned long long)ullLength, acWhere, ulRc);
    return orcFail(ulRc, vrku390e, acText);
}

// Whether a page begins with the header of a formatted data or extent map
// page at pool page ulPool: its header length, a known object type and its
// own pool page. Raw long data matches that by chance once in 2^48 pages.
bool _vrktsIsHeaderedPage(const uint8_t* pPage, uint32_t ulPageSize, uint32_t ulPool)
{
    obytes page(pPage, ulPageSize);
    uint8_t ucType = get_u8(page, VRKTS_PH_OBJECT_TYPE);
    return get_be16(page, VRKTS_PH_LENGTH) == VRKTS_PH_DATA_LENGTH &&
           (ucType == VRKTS_OBJ_DATA || ucType == VRKTS_OBJ_EMP) && get_be32(page, VRKTS_PH_POOL_PAGE) == ulPool;
}

// Copies ullBytes of the object from unit ulStart (ulUnit bytes each) on.
[[nodiscard]] uint32_t _vrktsCopy(vrkts* pts, int32_t iSlot, uint32_t ulStart, uint32_t ulUnit, uint64_t ullBytes,
                                  _vrktsSink* pSink)
{
    uint32_t ulPageSize = pts->ulPageSize;
    uint32_t ulExtentSize = pts->ulExtentSize;
    OASSERT(ulPageSize >= VRKTS_PAGE_SIZE_MIN && ulPageSize <= VRKTS_PAGE_SIZE_MAX && ulExtentSize > 0);
    bool boDMS = (pts->iTsType & VRKTS_TS_DMS) != 0;
    if (boDMS && pts->pEmpIterator == nullptr)
        return VRKTS_RC_BAD_LONG; // the table has no such object
    uint32_t ulPerPage = ulPageSize / ulUnit;
    uint64_t ullPage = ulStart / ulPerPage;
    uint32_t ulOffset = (ulStart % ulPerPage) * ulUnit;
    alignas(8) uint8_t acPage[VRKTS_PAGE_SIZE_MAX];
    uint32_t ulAbsolute = 0;
    bool boMapped = false;
    while (ullBytes > 0) {
        if (ullPage > UINT32_MAX)
            return VRKTS_RC_BAD_LONG;
        uint32_t ulRc = 0;
        if (!boDMS) {
            ulAbsolute = static_cast<uint32_t>(ullPage);
        } else if (!boMapped || ullPage % ulExtentSize == 0) {
            // The next extent of the object lies wherever its map says.
            ulAbsolute = vrktsEmpToAbs(pts, iSlot, pts->pEmpIterator, static_cast<uint32_t>(ullPage), &ulRc);
            if (ulRc != 0)
                return ulRc;
            boMapped = true;
        } else {
            ulAbsolute++;
        }
        // A page that the source never held (a LOB page missing from an
        // image) comes back as a notice; the value is lost all the same.
        if (vrktsReadAbsolutePage(pts, ulAbsolute, acPage, 1, iSlot, 0, &ulRc) == nullptr)
            return ulRc == 0 ? VRKTS_RC_BAD_LONG : orcLevel(ulRc) < 8 ? VRKTS_RC_PAGE_MISSING : ulRc;
        // Long-field and LOB pages carry no page header: one that names its
        // own pool page is a page of another object, where a damaged map
        // entry led.
        if (boDMS && _vrktsIsHeaderedPage(acPage, ulPageSize, ulAbsolute))
            return VRKTS_RC_BAD_MAP;
        uint32_t ulTake = ulPageSize - ulOffset;
        if (ulTake > ullBytes)
            ulTake = static_cast<uint32_t>(ullBytes);
        ulRc = _vrktsPut(pSink, acPage + ulOffset, ulTake);
        if (ulRc != 0)
            return ulRc;
        ullBytes -= ulTake;
        ulOffset = 0;
        ullPage++;
    }
    return 0;
}

// One segment of the LOB, at most llBytes of it from its first 1 KiB block:
// into memory at pDest, or through the gate. *pllRemaining decreases by what
// was moved.
[[nodiscard]] uint32_t _vrktsLoadBSEG(vrkts* pts, int32_t iSlot, uint8_t* pDest, int64_t llBytes, uint32_t ulBlock,
                                      int64_t* pllRemaining)
{
    int64_t llTake = llBytes < *pllRemaining ? llBytes : *pllRemaining;
    _vrktsSink sink = {pDest, nullptr, 0};
    uint32_t ulRc = _vrktsCopy(pts, iSlot, ulBlock, LOB_BLOCK, uint64_t(llTake), &sink);
    if (ulRc == 0)
        *pllRemaining -= llTake;
    return ulRc;
}

[[nodiscard]] uint32_t _vrktsWriteBSEG(vrkts* pts, int32_t iSlot, const vrktsLobSink* pLob, int64_t llBytes,
                                       uint32_t ulBlock, int64_t* pllRemaining)
{
    int64_t llTake = llBytes < *pllRemaining ? llBytes : *pllRemaining;
    _vrktsSink sink = {nullptr, pLob, 0};
    uint32_t ulRc = _vrktsCopy(pts, iSlot, ulBlock, LOB_BLOCK, uint64_t(llTake), &sink);
    if (ulRc == 0)
        *pllRemaining -= llTake;
    return ulRc;
}

// The next segment of the walk, behind the bytes already moved.
[[nodiscard]] uint32_t _vrktsSegment(vrkts* pts, int32_t iSlot, uint32_t ulBlock, uint64_t ullSize, uint64_t* pullLeft,
                                     _vrktsSink* pSink)
{
    // Sizes past the largest LOB move what is left.
    int64_t llSize = ullSize > LOB_MAX_LENGTH ? int64_t(LOB_MAX_LENGTH) : int64_t(ullSize);
    int64_t llLeft = int64_t(*pullLeft);
    int64_t llBefore = llLeft;
    uint32_t ulRc = pSink->pLob != nullptr
                        ? _vrktsWriteBSEG(pts, iSlot, pSink->pLob, llSize, ulBlock, &llLeft)
                        : _vrktsLoadBSEG(pts, iSlot, pSink->pDest + pSink->ullMoved, llSize, ulBlock, &llLeft);
    pSink->ullMoved += uint64_t(llBefore - llLeft);
    *pullLeft = uint64_t(llLeft);
    return ulRc;
}

// The segment walk: the forward segments of growing size, then the trailing
// ones largest first. ullWanted bytes are moved, or the failure is given.
[[nodiscard]] uint32_t _vrktsLobWalk(vrkts* pts, int32_t iSlot, const uint8_t* pDesc, uint32_t ulDescLen,
                                     uint64_t ullWanted, _vrktsSink* pSink, const char** ppzcWhy)
{
    obytes desc(pDesc, ulDescLen);
    uint32_t ulEntries = get_u8(desc, 2);
    uint32_t ulTrailing = get_u8(desc, 20);
    uint32_t ulExponent = get_u8(desc, 21);
    uint32_t ulRoom = ulDescLen > VRKTS_LOB_DESC_ENTRIES ? (ulDescLen - VRKTS_LOB_DESC_ENTRIES) / 4 : 0;
    auto entry = [&](uint32_t i) { return get_be32(desc, VRKTS_LOB_DESC_ENTRIES + 4 * size_t(i)); };
    if (ulEntries > ulRoom) {
        *ppzcWhy = "its descriptor has more entries than it holds";
        return VRKTS_RC_BAD_LONG;
    }
    if (ulExponent > LOB_MAX_SHIFT) {
        *ppzcWhy = "its first segment is larger than any LOB";
        return VRKTS_RC_BAD_LONG;
    }
    uint64_t ullLeft = ullWanted;
    uint64_t ullSize = uint64_t(LOB_BLOCK) << ulExponent;
    uint32_t ulForward = ulTrailing != 0 && ulEntries > 0 ? ulEntries - 1 : ulEntries;
    for (uint32_t i = 0; i < ulForward && ullLeft > 0; i++) {
        // Each size is the previous one shifted by the entry's index: 1, 2,
        // 8, 64 ... times the first, until the cap.
        if (ullSize < LOB_SEGMENT_CAP)
            ullSize <<= i;
        if (entry(i) == LOB_NO_SEGMENT) {
            *ppzcWhy = "an entry of its descriptor has no segment";
            return VRKTS_RC_BAD_LONG;
        }
        uint32_t ulRc = _vrktsSegment(pts, iSlot, entry(i), ullSize, &ullLeft, pSink);
        if (ulRc != 0)
            return ulRc;
    }
    if (ullLeft > 0 && ulTrailing != 0) {
        // The trailing segments follow entry n - 1: find the t-th one in use,
        // within the descriptor, then read down from it.
        uint32_t ulFirst = ulEntries > 0 ? ulEntries - 1 : 0;
        uint32_t ulLast = ulFirst;
        uint32_t ulSeen = 0;
        for (uint32_t j = ulFirst; j < ulRoom && ulSeen < ulTrailing; j++) {
            if (entry(j) != LOB_NO_SEGMENT) {
                ulSeen++;
                ulLast = j;
            }
        }
        if (ulSeen < ulTrailing) {
            *ppzcWhy = "its trailing segments lie beyond its descriptor";
            return VRKTS_RC_BAD_LONG;
        }
        for (uint32_t j = ulLast + 1; j-- > ulFirst && ullLeft > 0;) {
            if (entry(j) == LOB_NO_SEGMENT)
                continue;
            uint32_t ulShift = j - ulFirst;
            uint64_t ullTrail = ulShift < LOB_MAX_SHIFT ? uint64_t(LOB_BLOCK) << ulShift : LOB_MAX_LENGTH + 1;
            uint32_t ulRc = _vrktsSegment(pts, iSlot, entry(j), ullTrail, &ullLeft, pSink);
            if (ulRc != 0)
                return ulRc;
        }
    }
    if (ullLeft > 0) {
        *ppzcWhy = "its segments hold less than its length";
        return VRKTS_RC_BAD_LONG;
    }
    return 0;
}

// The LOB's length from its descriptor, or none for one that cannot be.
bool _vrktsLobLength(const uint8_t* pDesc, uint32_t ulDescLen, uint64_t* pullLength)
{
    if (ulDescLen < VRKTS_LOB_DESC_ENTRIES)
        return false;
    *pullLength = get_be32(obytes(pDesc, ulDescLen), 8);
    return *pullLength <= LOB_MAX_LENGTH;
}

} // namespace

uint32_t vrktsLoadLF(vrkts* ptsLF, int32_t iSlot, const uint8_t* pDesc, uint32_t ulDescLen, uint8_t* pDest,
                     uint32_t* pulLength)
{
    OASSERT(ptsLF != NULL && pDesc != NULL && pDest != NULL && pulLength != NULL);
    *pulLength = 0;
    if (ulDescLen < VRKTS_LF_DESC_MIN)
        return _vrktsLongFailed("long-field object", 0, -1, VRKTS_RC_BAD_LONG, "its descriptor is cut short");
    obytes desc(pDesc, ulDescLen);
    int32_t lLength = static_cast<int32_t>(get_be32(desc, 0));
    uint32_t ulSector = get_be32(desc, 8);
    if (lLength <= 0)
        return 0;
    // The row buffer keeps this much for the value.
    if (uint32_t(lLength) > VRKTS_MAX_LONG_VALUE)
        return _vrktsLongFailed("long-field object", uint32_t(lLength), ulSector, VRKTS_RC_BAD_LONG,
                                "longer than a long field can be");
    _vrktsSink sink = {pDest, nullptr, 0};
    uint32_t ulRc = _vrktsCopy(ptsLF, iSlot, ulSector, LF_SECTOR, uint32_t(lLength), &sink);
    if (ulRc != 0)
        return _vrktsLongFailed("long-field object", uint32_t(lLength), ulSector, ulRc, nullptr);
    *pulLength = uint32_t(lLength);
    return 0;
}

uint32_t vrktsLoadInlineLob(vrkts* ptsLOB, int32_t iSlot, const uint8_t* pDesc, uint32_t ulDescLen, uint8_t* pDest,
                            uint32_t* pulLength)
{
    OASSERT(ptsLOB != NULL && pDesc != NULL && pDest != NULL && pulLength != NULL);
    *pulLength = 0;
    uint64_t ullLength = 0;
    if (!_vrktsLobLength(pDesc, ulDescLen, &ullLength))
        return _vrktsLongFailed("LOB object", ullLength, -1, VRKTS_RC_BAD_LONG, "its descriptor is damaged");
    // In memory a LOB keeps its first bytes only.
    uint64_t ullWanted = ullLength < VRKTS_MAX_LONG_VALUE ? ullLength : VRKTS_MAX_LONG_VALUE;
    if (ullWanted == 0)
        return 0;
    _vrktsSink sink = {pDest, nullptr, 0};
    const char* pzcWhy = nullptr;
    uint32_t ulRc = _vrktsLobWalk(ptsLOB, iSlot, pDesc, ulDescLen, ullWanted, &sink, &pzcWhy);
    *pulLength = static_cast<uint32_t>(sink.ullMoved);
    if (ulRc != 0)
        return _vrktsLongFailed("LOB object", ullLength, -1, ulRc, pzcWhy);
    return 0;
}

uint32_t vrktsLoadInFileLob(vrkts* ptsLOB, int32_t iSlot, const vrktsLobSink* pLob, const uint8_t* pDesc,
                            uint32_t ulDescLen, const uint8_t* pValue, char* pcSpec, uint32_t* pulSpecLength)
{
    OASSERT(ptsLOB != NULL && pLob != NULL && pLob->procDeclare != NULL && pLob->procWrite != NULL && pDesc != NULL &&
            pcSpec != NULL && pulSpecLength != NULL);
    uint64_t ullLength = 0;
    if (!_vrktsLobLength(pDesc, ulDescLen, &ullLength)) {
        pcSpec[0] = '\0';
        *pulSpecLength = 0;
        return _vrktsLongFailed("LOB object", ullLength, -1, VRKTS_RC_BAD_LONG, "its descriptor is damaged");
    }
    uint32_t ulRc = pLob->procDeclare(pLob->pvWriter, static_cast<uint32_t>(ullLength), pcSpec, pulSpecLength);
    if (ulRc != 0) {
        // The declaration has failed already: the empty write only closes the item.
        (void)pLob->procWrite(pLob->pvWriter, nullptr, 0);
        return ulRc;
    }
    if (pValue != nullptr)
        return pLob->procWrite(pLob->pvWriter, pValue, static_cast<uint32_t>(ullLength));
    if (ullLength == 0)
        return 0;
    _vrktsSink sink = {nullptr, pLob, 0};
    const char* pzcWhy = nullptr;
    ulRc = _vrktsLobWalk(ptsLOB, iSlot, pDesc, ulDescLen, ullLength, &sink, &pzcWhy);
    if (ulRc != 0)
        return _vrktsLongFailed("LOB object", ullLength, -1, ulRc, pzcWhy);
    return 0;
}
