// The code-page conversion service over ICU's C API. Every conversion goes
// through UTF-16: source -> UChar pivot -> target, with CCSID 1200 strings held
// big-endian and so swapped at the pivot. Converters are opened once per pair
// of CCSIDs and process; threads that convert through the shared instance take
// the cache's lock to find or add a pair and the pair's lock to use it.
#include "ocnvft.h"

#include "ochar.h"
#include "ochar_int.h"
#include "odict.h"
#include "oassert.h"
#include "omsgs.h"
#include "omsgs_table.h"

#include <unicode/ucnv_cb.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

OMSGS_MODULE("$CNVFT", "$CNVFTD");

ocnvft* gpcnvft = nullptr;

// A cached record with the lock that serialises the use of its converters:
// ICU converters keep state and are not to be used by two threads at once.
// The record comes first, so the cache's value is the record's address.
struct _cnvftCached
{
    pcnvftConverter converter;
    std::mutex mutexUse;
};

static constexpr int32_t CNVFT_PIVOT_STACK_BYTES = 1024;

static bool _cnvftIsCopyOnly(uint16_t ccsidFrom, uint16_t ccsidTo)
{
    auto isRaw = [](uint16_t ccsid) {
        return ccsid == OCNVFT_CCSID_BINARY || ccsid == OCNVFT_CCSID_NONE || ccsid == 0;
    };
    return ccsidFrom == ccsidTo || isRaw(ccsidFrom) || isRaw(ccsidTo);
}

static uintptr_t _cnvftKey(uint16_t ccsidFrom, uint16_t ccsidTo)
{
    return (static_cast<uintptr_t>(ccsidFrom) << 16) | ccsidTo;
}

// Opens "ibm-N" with fallbacks on. The status is shared by the opens of one
// record, so an open that follows a failed one fails too.
static UConverter* _cnvftOpen(uint16_t ccsid, UErrorCode* pstatus, const char* pzcSide)
{
    UConverter* pconv = ocnvftOpenConverter(ccsid, pstatus);
    if (U_FAILURE(*pstatus)) {
        OMSGS_TRACE("RC ucnv_open depuis %s = %d : %s\n", pzcSide, *pstatus, u_errorName(*pstatus));
        return nullptr;
    }
    ucnv_setFallback(pconv, true);
    return pconv;
}

// Opens a converter by its name, memory that runs out said as such.
static UConverter* _cnvftOpenName(const char* pzcName, UErrorCode* pstatus)
{
    UConverter* pconv = ucnv_open(pzcName, pstatus);
    if (*pstatus != U_FILE_ACCESS_ERROR)
        return pconv;
    // ICU keeps a failed load of its alias table for the rest of the process:
    // without it no converter opens, and none is known to be missing.
    UErrorCode statusAlias = U_ZERO_ERROR;
    (void)ucnv_countAliases(pzcName, &statusAlias);
    if (U_FAILURE(statusAlias)) {
        *pstatus = U_MEMORY_ALLOCATION_ERROR;
        return nullptr;
    }
    // Memory that runs out while ICU loads a converter's tables reads as a
    // file it could not read: a converter that ICU lacks fails again.
    *pstatus = U_ZERO_ERROR;
    return ucnv_open(pzcName, pstatus);
}

UConverter* ocnvftOpenConverter(uint16_t ccsid, UErrorCode* pstatus) noexcept
{
    if (U_FAILURE(*pstatus))
        return nullptr;
    char acName[16];
    std::snprintf(acName, sizeof acName, "ibm-%hu", ccsid);
    return _cnvftOpenName(acName, pstatus);
}

// Opens the converters of a pair into a new cached record. On failure nothing
// stays open and the result is none; *pboNoMemory says that memory ran out.
static _cnvftCached* _cnvftBuild(uint16_t ccsidFrom, uint16_t ccsidTo, bool* pboNoMemory)
{
    auto* pcached = new (std::nothrow) _cnvftCached{};
    if (pcached == nullptr) {
        *pboNoMemory = true;
        return nullptr;
    }
    pcached->converter.ulConverterType = OCNVFT_TYPE_ICU;
    UErrorCode status = U_ZERO_ERROR;
    if (ccsidFrom != OCNVFT_CCSID_UTF16) {
        pcached->converter.pconvSrcToU = _cnvftOpen(ccsidFrom, &status, "source");
        if (pcached->converter.pconvSrcToU != nullptr)
            OMSGS_TRACE("ouverture du convertisseur SourceToUr\n");
    }
    if (ccsidTo != OCNVFT_CCSID_UTF16) {
        pcached->converter.pconvUToTgt = _cnvftOpen(ccsidTo, &status, "destination");
        if (pcached->converter.pconvUToTgt != nullptr)
            OMSGS_TRACE("ouverture du convertisseur UToDest\n");
    }
    if (U_FAILURE(status)) {
        *pboNoMemory = status == U_MEMORY_ALLOCATION_ERROR;
        if (pcached->converter.pconvSrcToU != nullptr)
            ucnv_close(pcached->converter.pconvSrcToU);
        if (pcached->converter.pconvUToTgt != nullptr)
            ucnv_close(pcached->converter.pconvUToTgt);
        delete pcached;
        return nullptr;
    }
    return pcached;
}

// The cache's destroy procedure. The record owns its converters: they are
// closed with it, or every replaced instance would leak them.
static void _cnvftConverterDestroy(void* pValue)
{
    auto* pcached = static_cast<_cnvftCached*>(pValue);
    if (pcached->converter.pconvSrcToU != nullptr)
        ucnv_close(pcached->converter.pconvSrcToU);
    if (pcached->converter.pconvUToTgt != nullptr)
        ucnv_close(pcached->converter.pconvUToTgt);
    delete pcached;
}

ocnvft* ocnvftCreate(void*, uint8_t ucMarker, uint8_t ucFlag, uint16_t ccsidEbcdicSbcs, uint16_t ccsidEbcdicMixed,
                     uint16_t ccsidEbcdicDbcs, uint16_t ccsidAsciiSbcs, uint16_t ccsidAsciiMixed,
                     uint16_t ccsidAsciiDbcs, uint16_t ccsidUnicodeSbcs, uint16_t ccsidUnicodeMixed,
                     uint16_t ccsidUnicodeDbcs, uint16_t ccsidInternSbcs, uint16_t ccsidInternMixed,
                     uint16_t ccsidInternDbcs) noexcept
{
    auto* pcnvft = new (std::nothrow) ocnvft{};
    if (pcnvft == nullptr)
        return nullptr;
    pcnvft->pdictConverter = odictCreate(30, 80);
    if (pcnvft->pdictConverter == nullptr) {
        delete pcnvft;
        return nullptr;
    }
    odictSetDestroyProc(pcnvft->pdictConverter, _cnvftConverterDestroy);
    pcnvft->ucMarker = ucMarker;
    pcnvft->ucFlag = ucFlag;
    pcnvft->ccsidEbcdicSbcs = ccsidEbcdicSbcs;
    pcnvft->ccsidEbcdicMixed = ccsidEbcdicMixed;
    pcnvft->ccsidEbcdicDbcs = ccsidEbcdicDbcs;
    pcnvft->ccsidAsciiSbcs = ccsidAsciiSbcs;
    pcnvft->ccsidAsciiMixed = ccsidAsciiMixed;
    pcnvft->ccsidAsciiDbcs = ccsidAsciiDbcs;
    pcnvft->ccsidUnicodeSbcs = ccsidUnicodeSbcs;
    pcnvft->ccsidUnicodeMixed = ccsidUnicodeMixed;
    pcnvft->ccsidUnicodeDbcs = ccsidUnicodeDbcs;
    pcnvft->ccsidInternSbcs = ccsidInternSbcs;
    pcnvft->ccsidInternMixed = ccsidInternMixed;
    pcnvft->ccsidInternDbcs = ccsidInternDbcs;
    OMSGS_TRACE("ocnvftCreate\n");
    return pcnvft;
}

uint32_t ocnvftCreateGlobal(void* pIgnored, uint8_t ucMarker, uint8_t ucFlag, uint16_t ccsidEbcdicSbcs,
                            uint16_t ccsidEbcdicMixed, uint16_t ccsidEbcdicDbcs, uint16_t ccsidAsciiSbcs,
                            uint16_t ccsidAsciiMixed, uint16_t ccsidAsciiDbcs, uint16_t ccsidUnicodeSbcs,
                            uint16_t ccsidUnicodeMixed, uint16_t ccsidUnicodeDbcs, uint16_t ccsidInternSbcs,
                            uint16_t ccsidInternMixed, uint16_t ccsidInternDbcs) noexcept
{
    ocnvftDestroy(gpcnvft);
    gpcnvft = ocnvftCreate(pIgnored, ucMarker, ucFlag, ccsidEbcdicSbcs, ccsidEbcdicMixed, ccsidEbcdicDbcs,
                           ccsidAsciiSbcs, ccsidAsciiMixed, ccsidAsciiDbcs, ccsidUnicodeSbcs, ccsidUnicodeMixed,
                           ccsidUnicodeDbcs, ccsidInternSbcs, ccsidInternMixed, ccsidInternDbcs);
    return gpcnvft != nullptr ? 0 : OCNVFT_E_CREATE;
}

void ocnvftDestroy(ocnvft* pcnvft) noexcept
{
    if (pcnvft == nullptr)
        return;
    odictDestroy(pcnvft->pdictConverter);
    delete pcnvft;
}

void ocnvftSetExternal(ocnvft* pcnvft, uint16_t ccsidSbcs, uint16_t ccsidMixed, uint16_t ccsidDbcs) noexcept
{
    if (pcnvft == nullptr)
        pcnvft = gpcnvft;
    if (pcnvft == nullptr)
        return;
    pcnvft->ccsidExternSbcs = ccsidSbcs;
    pcnvft->ccsidExternMixed = ccsidMixed;
    pcnvft->ccsidExternDbcs = ccsidDbcs;
}

void ocnvftSetDB(ocnvft* pcnvft, uint16_t ccsid) noexcept
{
    if (pcnvft == nullptr)
        pcnvft = gpcnvft;
    if (pcnvft == nullptr)
        return;
    uint16_t ccsidSbcs = 0, ccsidDbcs = 0;
    // A CCSID that cannot be split leaves both parts 0, handled below.
    (void)ocnvftDecomposeMixed(ccsid, &ccsidSbcs, &ccsidDbcs);
    if (ccsidSbcs == 0)
        ccsidSbcs = ccsid;
    if (ccsidDbcs == 0 || ccsidDbcs == 1202)
        ccsidDbcs = OCNVFT_CCSID_UTF16;
    pcnvft->ccsidDbSbcs = ccsidSbcs;
    pcnvft->ccsidDbMixed = ccsid;
    pcnvft->ccsidDbDbcs = ccsidDbcs;
}

// ---------------------------------------------------------------------------
// ICU conversion

// Empties the target with room for iBytes bytes of text.
[[nodiscard]] static int32_t _cnvftPrepareTarget(ochar* pcharTarget, int64_t lBytes)
{
    int32_t iRc = _charSetBufferSize(pcharTarget, lBytes);
    if (iRc != 0)
        return iRc;
    pcharTarget->iSizeUsed = 0;
    _charSetLen(pcharTarget, 0);
    _charText(pcharTarget)[0] = 0;
    return 0;
}

// Ends the target's text after iBytes bytes. The length counts UTF-16 units,
// but never more than the bytes (a surrogate pair may become one substitute).
// A varchar target whose prefix cannot hold the result stays empty and the
// conversion fails: a text from outside must not reach the prefix's limit.
[[nodiscard]] static int32_t _cnvftSetResult(ochar* pcharTarget, int32_t iBytes, int32_t iUnits)
{
    int32_t iLen = iUnits < iBytes ? iUnits : iBytes;
    if (pcharTarget->usFlags & OCHAR_F_VARCHAR) {
        int32_t iPrefix = (pcharTarget->usFlags & OCHAR_F_REAL_LENGTH) ? iLen : iBytes;
        if (iPrefix > OCHAR_VARCHAR_MAX) {
            OMSGS_TRACE("RC varchar target too small for %d bytes\n", iBytes);
            _charText(pcharTarget)[0] = 0;
            return OCNVFT_E_ICU;
        }
    }
    pcharTarget->iSizeUsed = iBytes;
    _charSetLen(pcharTarget, iLen);
    _charText(pcharTarget)[iBytes] = 0;
    return 0;
}

// Room for the target of iUnits UTF-16 units: ICU's bound, which leaves room
// for the shift bytes of stateful code pages (SO, one double-byte character,
// SI need 4 bytes where units x largest character size gives 3). Worked out in
// 64 bits, since ICU's own macro would overflow 32 for a text of half a gigabyte;
// a size no string can hold then fails as a failed allocation.
static int64_t _cnvftTargetBytes(int32_t iUnits, const UConverter* pconv)
{
    return (static_cast<int64_t>(iUnits) + 10) * ucnv_getMaxCharSize(pconv);
}

// UTF-16 units into the target through the target's converter.
[[nodiscard]] static int32_t _cnvftFromUnicode(UConverter* pconv, const UChar* puPivot, int32_t iUnits,
                                               ochar* pcharTarget)
{
    int32_t iRc = _cnvftPrepareTarget(pcharTarget, _cnvftTargetBytes(iUnits, pconv));
    if (iRc != 0)
        return iRc == OCHAR_RC_NO_MEMORY ? iRc : OCNVFT_E_ICU;
    UErrorCode status = U_ZERO_ERROR;
    int32_t iBytes = ucnv_fromUChars(pconv, reinterpret_cast<char*>(_charText(pcharTarget)), pcharTarget->iSizeBuffer,
                                     puPivot, iUnits, &status);
    if (U_FAILURE(status)) {
        // A length reported with an overflow is never stored: the target stays empty.
        OMSGS_TRACE("RC ucnv_fromUChars OUT = %d : %s\n", status, u_errorName(status));
        _charText(pcharTarget)[0] = 0;
        return OCNVFT_E_ICU;
    }
    return _cnvftSetResult(pcharTarget, iBytes, iUnits);
}

// The pivot: on the stack for short texts, else exactly what the text needs.
struct _cnvftPivot
{
    UChar auStack[CNVFT_PIVOT_STACK_BYTES / sizeof(UChar)];
    std::unique_ptr<UChar[]> puHeap;
    UChar* puBuffer = auStack;
    int32_t iCapacity = CNVFT_PIVOT_STACK_BYTES / sizeof(UChar);

    bool reserve(int64_t lBytes)
    {
        if (lBytes <= CNVFT_PIVOT_STACK_BYTES)
            return true;
        puHeap.reset(new (std::nothrow) UChar[static_cast<size_t>(lBytes / 2)]);
        if (puHeap == nullptr)
            return false;
        puBuffer = puHeap.get();
        iCapacity = static_cast<int32_t>(lBytes / 2);
        return true;
    }
};

[[nodiscard]] static int32_t _cnvftConvertFromICU(const ochar* pcharSource, ochar* pcharTarget,
                                                  pcnvftConverter* pcnvftConverter)
{
    // A source that never had a buffer converts as an empty text.
    static const unsigned char acEmpty[1] = {0};
    const auto* pcSource = pcharSource->data.pcBuffer != nullptr
                               ? reinterpret_cast<const unsigned char*>(ocharGetBuffer(pcharSource))
                               : acEmpty;
    int32_t iSourceBytes = pcharSource->data.pcBuffer != nullptr ? pcharSource->iSizeUsed : 0;
    _cnvftPivot pivot;

    if (pcnvftConverter->pconvSrcToU == nullptr) {
        // Big-endian UTF-16 source: swapped into the pivot, then to the target.
        OASSERT(pcnvftConverter->pconvUToTgt != NULL);
        if (iSourceBytes % 2 != 0) {
            OMSGS_TRACE("RC source UTF-16 of odd byte count %d\n", iSourceBytes);
            return OCNVFT_E_ICU;
        }
        if (!pivot.reserve(iSourceBytes))
            return OCHAR_RC_NO_MEMORY;
        int32_t iUnits = iSourceBytes / 2;
        for (int32_t i = 0; i < iUnits; i++)
            pivot.puBuffer[i] = static_cast<UChar>((pcSource[2 * i] << 8) | pcSource[2 * i + 1]);
        return _cnvftFromUnicode(pcnvftConverter->pconvUToTgt, pivot.puBuffer, iUnits, pcharTarget);
    }

    // A byte gives at most one UTF-16 unit, and a 4-byte sequence two.
    if (!pivot.reserve(2 * static_cast<int64_t>(iSourceBytes)))
        return OCHAR_RC_NO_MEMORY;
    UErrorCode status = U_ZERO_ERROR;
    int32_t iUnits = ucnv_toUChars(pcnvftConverter->pconvSrcToU, pivot.puBuffer, pivot.iCapacity,
                                   reinterpret_cast<const char*>(pcSource), iSourceBytes, &status);
    if (U_FAILURE(status)) {
        // The two paths keep their own wording in the trace.
        if (pcnvftConverter->pconvUToTgt != nullptr)
            OMSGS_TRACE("RC ucnv_toUChars OUT = %d : %s\n", status, u_errorName(status));
        else
            OMSGS_TRACE("RC ucnv_ToUChars OUT = %d : %s\n", status, u_errorName(status));
        return OCNVFT_E_ICU;
    }
    if (pcnvftConverter->pconvUToTgt != nullptr)
        return _cnvftFromUnicode(pcnvftConverter->pconvUToTgt, pivot.puBuffer, iUnits, pcharTarget);

    // UTF-16 target: the units are written big-endian.
    if (int32_t iRc = _cnvftPrepareTarget(pcharTarget, 2 * static_cast<int64_t>(iUnits)); iRc != 0)
        return iRc == OCHAR_RC_NO_MEMORY ? iRc : OCNVFT_E_ICU;
    unsigned char* pcTarget = _charText(pcharTarget);
    for (int32_t i = 0; i < iUnits; i++) {
        pcTarget[2 * i] = static_cast<unsigned char>(pivot.puBuffer[i] >> 8);
        pcTarget[2 * i + 1] = static_cast<unsigned char>(pivot.puBuffer[i] & 0xFF);
    }
    return _cnvftSetResult(pcharTarget, 2 * iUnits, iUnits);
}

// Acts on a record that converts, copies or refuses.
[[nodiscard]] static int32_t _cnvftRun(pcnvftConverter* pconverter, const ochar* pcharSource, ochar* pcharTarget)
{
    switch (pconverter->ulConverterType) {
    case OCNVFT_TYPE_NONE: {
        OMSGS_TRACE("Conversion Error: NO Converter from %i to %i\n", pcharSource->usCCSID, pcharTarget->usCCSID);
        int32_t iRc = ocharCopy(pcharSource, pcharTarget);
        return iRc != 0 ? iRc : OCNVFT_E_NO_CONVERTER;
    }
    case OCNVFT_TYPE_NOT_NEEDED: omsgsDebug("No conversion Needed"); return ocharCopy(pcharSource, pcharTarget);
    case OCNVFT_TYPE_ICU:
        omsgsDebug("Convert Via ICU From %i to %i\n", pcharSource->usCCSID, pcharTarget->usCCSID);
        return _cnvftConvertFromICU(pcharSource, pcharTarget, pconverter);
    default: OASSERT(!"converter type is 0, 3 or 4"); return OCNVFT_E_ICU;
    }
}

// Finds the record of a pair under the cache's lock, building it when absent.
// A pair whose converters do not open is cached as a negative record when
// boKeepFailure is set (*pboNewNegative then tells that it was made now), and
// is not cached otherwise. None when nothing could be cached; *pboNoMemory
// then tells that memory ran out, which is never cached.
static _cnvftCached* _cnvftFind(ocnvft* pcnvft, uint16_t ccsidFrom, uint16_t ccsidTo, bool boKeepFailure,
                                bool* pboNewNegative, bool* pboNoMemory)
{
    *pboNewNegative = false;
    *pboNoMemory = false;
    std::lock_guard<std::mutex> lock(pcnvft->mutexConverter);
    uintptr_t ulKey = _cnvftKey(ccsidFrom, ccsidTo);
    auto* pcached = reinterpret_cast<_cnvftCached*>(odictLoad(pcnvft->pdictConverter, ulKey));
    if (pcached != nullptr)
        return pcached;
    pcached = _cnvftBuild(ccsidFrom, ccsidTo, pboNoMemory);
    if (pcached == nullptr && boKeepFailure && !*pboNoMemory) {
        pcached = new (std::nothrow) _cnvftCached{};
        *pboNewNegative = pcached != nullptr;
        *pboNoMemory = pcached == nullptr;
    }
    if (pcached != nullptr && odictStore(pcnvft->pdictConverter, ulKey, reinterpret_cast<uintptr_t>(pcached)) == 0) {
        _cnvftConverterDestroy(pcached);
        pcached = nullptr;
        *pboNewNegative = false;
        *pboNoMemory = true;
    }
    return pcached;
}

ocnvft* ocnvftGlobal() noexcept
{
    static std::mutex mutexGlobal;
    std::lock_guard<std::mutex> lock(mutexGlobal);
    // A failure leaves gpcnvft none, which the caller gets and checks.
    if (gpcnvft == nullptr)
        (void)ocnvftCreateGlobal(nullptr, 'A', 0x80, 850, 0, 1200, 850, 0, 1200, 850, 1208, 1200, 850, 0, 0);
    return gpcnvft;
}

int32_t ocnvftConvert(ocnvft* pcnvft, const ochar* pcharSource, ochar* pcharTarget, uint32_t) noexcept
{
    OASSERT(pcharSource != NULL && pcharTarget != NULL);
    if (pcnvft == nullptr)
        pcnvft = gpcnvft != nullptr ? gpcnvft : ocnvftGlobal();
    if (pcnvft == nullptr)
        return OCNVFT_E_CREATE;
    uint16_t ccsidFrom = pcharSource->usCCSID;
    uint16_t ccsidTo = pcharTarget->usCCSID;

    if (_cnvftIsCopyOnly(ccsidFrom, ccsidTo)) {
        omsgsDebug("Copy String ccsidFrom %i ccsidTo %i\n", ccsidFrom, ccsidTo);
        return ocharCopy(pcharSource, pcharTarget);
    }

    // Not cached on failure: the next conversion of the pair tries again.
    bool boNewNegative, boNoMemory;
    _cnvftCached* pcached = _cnvftFind(pcnvft, ccsidFrom, ccsidTo, false, &boNewNegative, &boNoMemory);
    if (pcached == nullptr)
        return boNoMemory ? OCHAR_RC_NO_MEMORY : OCNVFT_E_ICU;

    int32_t iRc;
    {
        std::lock_guard<std::mutex> lock(pcached->mutexUse);
        iRc = _cnvftRun(&pcached->converter, pcharSource, pcharTarget);
    }
    omsgsDebug("cnvftConvert After iRc = %x\n", iRc);
    ocharDump(pcharSource, nullptr, 0);
    ocharDump(pcharTarget, nullptr, 0);
    return iRc;
}

int32_t ocnvftGetConverter(pcnvftConverter** ppconverter, ocnvft* pcnvft, uint16_t ccsidFrom, uint16_t ccsidTo) noexcept
{
    OASSERT(ppconverter != NULL);
    if (pcnvft == nullptr)
        pcnvft = gpcnvft;
    OASSERT(pcnvft != NULL);
    *ppconverter = nullptr;
    if (_cnvftIsCopyOnly(ccsidFrom, ccsidTo))
        return 0;

    bool boNewNegative, boNoMemory;
    _cnvftCached* pcached = _cnvftFind(pcnvft, ccsidFrom, ccsidTo, true, &boNewNegative, &boNoMemory);
    if (boNoMemory)
        return OCHAR_RC_NO_MEMORY;
    if (boNewNegative || pcached == nullptr)
        omsgsFMTEDO(VRKI006E, static_cast<unsigned>(ccsidFrom), static_cast<unsigned>(ccsidTo));
    if (pcached == nullptr)
        return OCNVFT_E_NOT_FOUND;

    switch (pcached->converter.ulConverterType) {
    case OCNVFT_TYPE_NONE: omsgsDebug("Convertert Not Found\n"); return OCNVFT_E_NOT_FOUND;
    case OCNVFT_TYPE_NOT_NEEDED: omsgsDebug(" No Converter Needed\n"); return 0;
    default:
        omsgsDebug("Converter type %u\n", pcached->converter.ulConverterType);
        *ppconverter = &pcached->converter;
        return 0;
    }
}

int32_t ocnvftUseConverter(pcnvftConverter* pconverter, const ochar* pcharSource, ochar* pcharTarget) noexcept
{
    OASSERT(pconverter != NULL && pcharSource != NULL && pcharTarget != NULL);
    return _cnvftRun(pconverter, pcharSource, pcharTarget);
}

int32_t ocnvftFirstInvalid(const char* pc, int32_t n, uint16_t ccsid, int32_t* piAt) noexcept
{
    *piAt = std::max(n, 0);
    if (n <= 0 || ccsid == OCNVFT_CCSID_BINARY || ccsid == OCNVFT_CCSID_NONE || ccsid == 0 ||
        ccsid == OCNVFT_CCSID_UTF16)
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    UConverter* pconv = _cnvftOpen(ccsid, &status, "validation");
    // Memory that ran out checked nothing; a code page ICU lacks reads every byte.
    if (pconv == nullptr)
        return status == U_MEMORY_ALLOCATION_ERROR ? OCHAR_RC_NO_MEMORY : 0;
    // No substitution: the conversion stops at the first byte without a character.
    ucnv_setToUCallBack(pconv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    UChar au[256];
    const char* pcs = pc;
    const char* pcsEnd = pc + n;
    int32_t iAt = n;
    while (U_SUCCESS(status) && pcs < pcsEnd) {
        UChar* pu = au;
        ucnv_toUnicode(pconv, &pu, au + 256, &pcs, pcsEnd, nullptr, true, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR)
            status = U_ZERO_ERROR;
    }
    if (status == U_MEMORY_ALLOCATION_ERROR) {
        ucnv_close(pconv);
        return OCHAR_RC_NO_MEMORY;
    }
    if (U_FAILURE(status)) {
        // The bytes of the character in error were read: it began before them.
        char acBad[8];
        int8_t iBad = sizeof acBad;
        UErrorCode statusBad = U_ZERO_ERROR;
        ucnv_getInvalidChars(pconv, acBad, &iBad, &statusBad);
        iAt = static_cast<int32_t>(pcs - pc) - (U_SUCCESS(statusBad) ? iBad : 0);
    }
    ucnv_close(pconv);
    *piAt = std::clamp(iAt, 0, n);
    return 0;
}

void ocnvftInitConverter(pcnvftConverter* pconverter, UConverter* pconvSrcToU, UConverter* pconvUToTgt) noexcept
{
    OASSERT(pconverter != NULL);
    pconverter->ulConverterType = OCNVFT_TYPE_ICU;
    pconverter->pconvSrcToU = pconvSrcToU;
    pconverter->pconvUToTgt = pconvUToTgt;
}

// A new converter of the same name that takes fallback mappings as the given
// one does; none when it cannot be opened.
static UConverter* _cnvftReopen(const UConverter* pconv)
{
    UErrorCode status = U_ZERO_ERROR;
    const char* pzcName = ucnv_getName(pconv, &status);
    if (U_FAILURE(status))
        return nullptr;
    UConverter* pconvNew = _cnvftOpenName(pzcName, &status);
    if (U_FAILURE(status))
        return nullptr;
    ucnv_setFallback(pconvNew, ucnv_usesFallback(pconv));
    return pconvNew;
}

pcnvftConverter* ocnvftCloneConverter(const pcnvftConverter* pconverter) noexcept
{
    if (pconverter == nullptr)
        return nullptr;
    auto* pconverterNew = static_cast<pcnvftConverter*>(std::calloc(1, sizeof(pcnvftConverter)));
    if (pconverterNew == nullptr)
        return nullptr;
    pconverterNew->ulConverterType = pconverter->ulConverterType;
    bool boFailed = false;
    if (pconverter->pconvSrcToU != nullptr)
        boFailed |= (pconverterNew->pconvSrcToU = _cnvftReopen(pconverter->pconvSrcToU)) == nullptr;
    if (pconverter->pconvUToTgt != nullptr)
        boFailed |= (pconverterNew->pconvUToTgt = _cnvftReopen(pconverter->pconvUToTgt)) == nullptr;
    // A copy missing one side would take the other side for UTF-16: no copy at all.
    if (boFailed || (pconverterNew->pconvSrcToU == nullptr && pconverterNew->pconvUToTgt == nullptr)) {
        ocnvftDestroyConverter(pconverterNew);
        return nullptr;
    }
    return pconverterNew;
}

void ocnvftDestroyConverter(pcnvftConverter* pconverter) noexcept
{
    if (pconverter == nullptr)
        return;
    if (pconverter->pconvSrcToU != nullptr)
        ucnv_close(pconverter->pconvSrcToU);
    if (pconverter->pconvUToTgt != nullptr)
        ucnv_close(pconverter->pconvUToTgt);
    std::free(pconverter);
}

// ---------------------------------------------------------------------------
// BMP tables of one-byte targets

namespace {

constexpr size_t CNVFT_BMP = 0x10000;
constexpr size_t CNVFT_BMP_TABLES = 16;

struct _cnvftBmp
{
    char acName[64];
    bool boFallback;
    uint16_t* pus;
};

// Marks that the converter substituted the character, and substitutes it as
// the unload converters do, default-ignorable characters too.
void U_CALLCONV _cnvftMarkSubstitute(const void* pvContext, UConverterFromUnicodeArgs* pargs, const UChar* pu,
                                     int32_t n, UChar32 c, UConverterCallbackReason reason, UErrorCode* pstatus)
{
    if (reason > UCNV_IRREGULAR) {
        UCNV_FROM_U_CALLBACK_SUBSTITUTE(nullptr, pargs, pu, n, c, reason, pstatus);
        return;
    }
    *static_cast<bool*>(const_cast<void*>(pvContext)) = true;
    *pstatus = U_ZERO_ERROR;
    ucnv_cbFromUWriteSub(pargs, 0, pstatus);
}

} // namespace

uint16_t* ocnvftBmpTable(const UConverter* pconvOut) noexcept
{
    // A handful of targets a process at most; each table stays for the
    // process, so its users never wait on its end.
    static std::mutex mutexBmp;
    static _cnvftBmp aBmp[CNVFT_BMP_TABLES];
    if (pconvOut == nullptr || ucnv_getMaxCharSize(pconvOut) != 1)
        return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    const char* pzcName = ucnv_getName(pconvOut, &status);
    if (U_FAILURE(status) || std::strlen(pzcName) >= sizeof aBmp[0].acName)
        return nullptr;
    bool boFallback = ucnv_usesFallback(pconvOut) != 0;
    std::lock_guard<std::mutex> lock(mutexBmp);
    for (_cnvftBmp& bmp : aBmp) {
        if (bmp.pus == nullptr) {
            // Zero pages until characters are learnt: a run pays for those it meets.
            bmp.pus = static_cast<uint16_t*>(std::calloc(CNVFT_BMP, sizeof(uint16_t)));
            if (bmp.pus == nullptr)
                return nullptr;
            std::strcpy(bmp.acName, pzcName);
            bmp.boFallback = boFallback;
            return bmp.pus;
        }
        if (bmp.boFallback == boFallback && std::strcmp(bmp.acName, pzcName) == 0)
            return bmp.pus;
    }
    return nullptr;
}

namespace {

// The bytes ICU takes for the character that starts with b: the most it
// takes over a few trail bytes, as a lead byte's trail range differs by page.
int32_t _cnvftLeadLen(UConverter* pconv, unsigned char b, const unsigned char* pcTrail, int32_t nTrail)
{
    int32_t iLen = 1;
    for (int t = 0; t < nTrail; t++) {
        unsigned char ac[4] = {b, pcTrail[t], pcTrail[t], pcTrail[t]};
        const char* pcs = reinterpret_cast<const char*>(ac);
        UErrorCode status = U_ZERO_ERROR;
        ucnv_resetToUnicode(pconv);
        ucnv_getNextUChar(pconv, &pcs, pcs + 4, &status);
        iLen = std::max(iLen, static_cast<int32_t>(pcs - reinterpret_cast<const char*>(ac)));
    }
    return iLen;
}

// The table of one CCSID, or none for a page whose every byte is a character;
// *pboSettled is false when memory ran out, so a later use tries again.
ocnvftChars* _cnvftCharsMake(uint16_t usCcsid, bool* pboSettled)
{
    *pboSettled = true;
    unsigned int uiClass = ocharGetFlagCcsid(usCcsid);
    if ((uiClass & OCHAR_F_VBCS) == 0)
        return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    UConverter* pconv = ocnvftOpenConverter(usCcsid, &status);
    if (U_FAILURE(status) || pconv == nullptr) {
        *pboSettled = status != U_MEMORY_ALLOCATION_ERROR;
        if (pconv != nullptr)
            ucnv_close(pconv);
        return nullptr;
    }
    auto* pchars = static_cast<ocnvftChars*>(std::calloc(1, sizeof(ocnvftChars)));
    *pboSettled = pchars != nullptr;
    if (pchars != nullptr && ucnv_getType(pconv) == UCNV_EBCDIC_STATEFUL)
        pchars->ucKind = OCNVFT_CHARS_SHIFT;
    else if (pchars != nullptr) {
        pchars->ucKind = OCNVFT_CHARS_LEAD;
        static const unsigned char aucTrail[] = {0xA1, 0x81, 0x41, 0x30};
        for (int b = 0; b < 256; b++)
            pchars->aucLen[b] = static_cast<uint8_t>(_cnvftLeadLen(pconv, static_cast<unsigned char>(b), aucTrail, 4));
        static const unsigned char ac4[] = {0x81, 0x30, 0x81, 0x30};
        const char* pcs = reinterpret_cast<const char*>(ac4);
        status = U_ZERO_ERROR;
        ucnv_resetToUnicode(pconv);
        ucnv_getNextUChar(pconv, &pcs, pcs + 4, &status);
        pchars->boFour = pchars->aucLen[0x81] == 2 && pcs - reinterpret_cast<const char*>(ac4) == 4;
    }
    ucnv_close(pconv);
    return pchars;
}

} // namespace

const ocnvftChars* ocnvftCharsOf(uint16_t usCcsid) noexcept
{
    // Every CCSID has a slot: a lookup takes no lock once its table is made.
    // A page without a table marks its slot with the table's own address.
    static std::atomic<const ocnvftChars*> apChars[65536];
    static const ocnvftChars charsNone = {};
    static std::mutex mutexChars;
    const ocnvftChars* p = apChars[usCcsid].load(std::memory_order_acquire);
    if (p == nullptr) {
        std::lock_guard<std::mutex> lock(mutexChars);
        p = apChars[usCcsid].load(std::memory_order_relaxed);
        if (p == nullptr) {
            bool boSettled = true;
            p = _cnvftCharsMake(usCcsid, &boSettled);
            if (boSettled)
                apChars[usCcsid].store(p != nullptr ? p : &charsNone, std::memory_order_release);
        }
    }
    return p == &charsNone ? nullptr : p;
}

uint16_t ocnvftBmpLearn(uint16_t* pusTable, UConverter* pconvOut, uint16_t usChar) noexcept
{
    uint16_t us = OCNVFT_BMP_NONE;
    if (!U16_IS_SURROGATE(usChar)) {
        UConverterFromUCallback pfuncOld = nullptr;
        const void* pvOld = nullptr;
        bool boSubstituted = false;
        UErrorCode status = U_ZERO_ERROR;
        ucnv_setFromUCallBack(pconvOut, _cnvftMarkSubstitute, &boSubstituted, &pfuncOld, &pvOld, &status);
        char ac[8];
        UChar u = usChar;
        int32_t n = U_SUCCESS(status) ? ucnv_fromUChars(pconvOut, ac, sizeof ac, &u, 1, &status) : 0;
        if (U_SUCCESS(status) && n == 1)
            us = static_cast<uint16_t>(OCNVFT_BMP_KNOWN | (boSubstituted ? OCNVFT_BMP_SUBSTITUTED : 0) |
                                       static_cast<unsigned char>(ac[0]));
        UErrorCode statusRestore = U_ZERO_ERROR;
        ucnv_setFromUCallBack(pconvOut, pfuncOld, pvOld, nullptr, nullptr, &statusRestore);
        if (U_FAILURE(statusRestore))
            OMSGS_TRACE("RC ucnv_setFromUCallBack = %d : %s\n", statusRestore, u_errorName(statusRestore));
        // A character ICU failed on this once is learnt another time.
        if (U_FAILURE(status))
            return OCNVFT_BMP_NONE;
    }
    std::atomic_ref<uint16_t>(pusTable[usChar]).store(us, std::memory_order_relaxed);
    return us;
}
