// The output conversion core: conversion descriptors, the shared routines of
// the converters and the registration of the formats' tables. Row values are
// big-endian and UTF-16 text is big-endian in rows and files; ICU works in host
// order, so the UTF-16 pivot in the work buffer is swapped at both borders.
#include "vrkucore.h"
#include "vrkatom.h"

#include "oassert.h"
#include "ocnvft.h"
#include "oconvert.h"
#include "ofail.h"
#include "omsgs.h"
#include "orow.h"
#include "vrkcol.h"

#include <unicode/ucnv_cb.h>
#include <unicode/utf16.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <bit>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <emmintrin.h>
#include <mutex>
#include <string>
#include <string_view>

OMSGS_MODULE("$UCORE", nullptr);

static bool gboInitialized = false;

// ---------------------------------------------------------------------------
// Descriptor

vrkucoreData* vrkucoreDataCreate() noexcept
{
    return static_cast<vrkucoreData*>(std::calloc(1, sizeof(vrkucoreData)));
}

uint32_t vrkucoreDataSetWorkBuffer(vrkucoreData* pucoreData, int32_t iSize) noexcept
{
    OASSERT(pucoreData != NULL && iSize >= 0);
    int32_t iRounded = (iSize + 3) & ~3;
    auto* pc = static_cast<unsigned char*>(std::calloc(iRounded > 0 ? static_cast<size_t>(iRounded) : 4, 1));
    if (pc == nullptr)
        return OCHAR_RC_NO_MEMORY;
    if (!pucoreData->boSharedWork)
        std::free(pucoreData->pcWorkBuffer);
    pucoreData->boSharedWork = 0;
    pucoreData->pcWorkBuffer = pc;
    pucoreData->iWorkSize = iRounded;
    pucoreData->iWorkChars = iRounded / 2;
    return 0;
}

// A converter of the CCSID. An output converter takes no fallback mapping
// (ICU's 850 turns a bullet into the control X'07'): a character without its
// own equivalent is substituted and counted.
static UConverter* _ucoreOpen(uint16_t usCcsid, bool boOut, bool* pboNoMemory)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter* pconv = ocnvftOpenConverter(usCcsid, &status);
    if (U_FAILURE(status)) {
        OMSGS_TRACE("RC ucnv_open = %d : %s\n", status, u_errorName(status));
        *pboNoMemory |= status == U_MEMORY_ALLOCATION_ERROR;
        if (pconv != nullptr)
            ucnv_close(pconv);
        return nullptr;
    }
    ucnv_setFallback(pconv, !boOut);
    return pconv;
}

// ICU's substitution, counted: a character without equivalent in the target
// is replaced as before, and the copy that owns the converter knows it lost
// one. The count is the converter's context, so each copy counts its own.
static void U_CALLCONV _ucoreSubstitute(const void* pvContext, UConverterFromUnicodeArgs* pargs, const UChar* pu,
                                        int32_t n, UChar32 c, UConverterCallbackReason reason, UErrorCode* pstatus)
{
    if (reason > UCNV_IRREGULAR) {
        UCNV_FROM_U_CALLBACK_SUBSTITUTE(nullptr, pargs, pu, n, c, reason, pstatus);
        return;
    }
    // A double-byte page without a one-byte blank has its own blank for a
    // blank (the pad of a UTF-16 GRAPHIC value): no character is lost. Where
    // that blank is missing too, it is substituted and counted in turn.
    if (c == 0x20) {
        static const UChar uBlank = 0x3000;
        const UChar* puBlank = &uBlank;
        *pstatus = U_ZERO_ERROR;
        ucnv_cbFromUWriteUChars(pargs, &puBlank, puBlank + 1, 0, pstatus);
        return;
    }
    if (pvContext != nullptr)
        ++*static_cast<uint32_t*>(const_cast<void*>(pvContext));
    // ICU's own substitution drops a default-ignorable character (a zero-width
    // joiner) without a trace: it is substituted like any other.
    *pstatus = U_ZERO_ERROR;
    ucnv_cbFromUWriteSub(pargs, 0, pstatus);
}

// Points the output converter's substitution at this copy's count.
static void _ucoreCountSubstitutions(vrkucoreData* pucoreData)
{
    if (pucoreData->pconvOut == nullptr)
        return;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setFromUCallBack(pucoreData->pconvOut, _ucoreSubstitute, &pucoreData->ulSubstituted, nullptr, nullptr,
                          &status);
    if (U_FAILURE(status))
        OMSGS_TRACE("RC ucnv_setFromUCallBack = %d : %s\n", status, u_errorName(status));
}

// The one byte that byte b of the input page becomes, or -1 when it is no
// whole character, gives more than one, or is substituted (the count of
// substitutions is left as it was).
static int _ucoreOneByte(vrkucoreData* pucoreData, int b)
{
    uint32_t ulSubstituted = pucoreData->ulSubstituted;
    char c = static_cast<char>(b);
    UChar au[4];
    char acOut[8];
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = ucnv_toUChars(pucoreData->pconvIn, au, 4, &c, 1, &status);
    int32_t m =
        U_SUCCESS(status) && n == 1 ? ucnv_fromUChars(pucoreData->pconvOut, acOut, sizeof acOut, au, 1, &status) : 0;
    bool boOne = U_SUCCESS(status) && m == 1 && pucoreData->ulSubstituted == ulSubstituted;
    pucoreData->ulSubstituted = ulSubstituted;
    return boOne ? static_cast<unsigned char>(acOut[0]) : -1;
}

// The bytes below 0x80 that convert to the same one byte, found once per
// pair of code pages: a value's leading run of them is copied without ICU.
// Each is a whole character of both pages in their initial shift state, so
// the rest of the value converts as it would have after them.
static void _ucoreFindSame(vrkucoreData* pucoreData)
{
    pucoreData->aullSame[0] = pucoreData->aullSame[1] = 0;
    if (pucoreData->pconvIn == nullptr || pucoreData->pconvOut == nullptr)
        return;
    for (int b = 0; b < 0x80; b++) {
        if (_ucoreOneByte(pucoreData, b) == b)
            pucoreData->aullSame[b >> 6] |= uint64_t{1} << (b & 63);
    }
    ucnv_reset(pucoreData->pconvIn);
    ucnv_reset(pucoreData->pconvOut);
}

// Into a page of one byte a character, what each byte of a one-byte source
// (or each ASCII byte of UTF-8) becomes alone, asked of the converters once:
// such a source converts byte by byte, so EBCDIC and the Latin pages need no
// ICU call for a value whose bytes all have an equivalent. A byte that ICU
// substitutes stays ICU's, which counts it. Pairs whose ASCII converts to
// itself from UTF-8 gain nothing over the copy of the common run. False when
// memory refused a table the pair has.
static bool _ucoreFindByte(vrkucoreData* pucoreData)
{
    std::free(pucoreData->pusByte);
    pucoreData->pusByte = nullptr;
    if (pucoreData->pconvIn == nullptr || pucoreData->pconvOut == nullptr ||
        ucnv_getMaxCharSize(pucoreData->pconvOut) != 1)
        return true;
    int iBytes = ucnv_getMaxCharSize(pucoreData->pconvIn) == 1 ? 256 : pucoreData->usCcsidIn == 1208 ? 0x80 : 0;
    bool boAsciiSame = (pucoreData->aullSame[0] & pucoreData->aullSame[1]) == ~uint64_t{0};
    if (iBytes == 0 || (iBytes == 0x80 && boAsciiSame))
        return true;
    auto* pus = static_cast<uint16_t*>(std::malloc(256 * sizeof(uint16_t)));
    if (pus == nullptr)
        return false;
    for (int b = 0; b < 256; b++) {
        pus[b] = 0xFFFF;
        if (b >= iBytes)
            continue;
        int iOut = _ucoreOneByte(pucoreData, b);
        if (iOut >= 0)
            pus[b] = static_cast<uint16_t>(iOut);
    }
    ucnv_reset(pucoreData->pconvIn);
    ucnv_reset(pucoreData->pconvOut);
    pucoreData->pusByte = pus;
    return true;
}

// What the probes of one pair of converters found. Every character column of
// a run opens one of a few pairs, and the probes cost two ICU calls a byte:
// each pair is probed once a process. A pair is its CCSIDs and the names and
// fallback modes of its converters, all that the probes' answers depend on.
namespace {

constexpr size_t UCORE_PROBED_PAIRS = 16;

struct _ucoreProbed
{
    uint16_t usCcsidIn;
    uint16_t usCcsidOut;
    bool boFallbackIn;
    bool boFallbackOut;
    char acIn[64];
    char acOut[64];
    uint64_t aullSame[2];
    bool boByte;
    uint16_t ausByte[256];
};

} // namespace

// The converters' names, or false when one has none that fits a pair's key.
static bool _ucorePairNames(const vrkucoreData* pucoreData, const char** ppzcIn, const char** ppzcOut)
{
    UErrorCode status = U_ZERO_ERROR;
    *ppzcIn = ucnv_getName(pucoreData->pconvIn, &status);
    *ppzcOut = U_SUCCESS(status) ? ucnv_getName(pucoreData->pconvOut, &status) : nullptr;
    return U_SUCCESS(status) && std::strlen(*ppzcIn) < sizeof _ucoreProbed{}.acIn &&
           std::strlen(*ppzcOut) < sizeof _ucoreProbed{}.acOut;
}

static bool _ucoreSamePair(const _ucoreProbed& probed, const vrkucoreData* pucoreData, const char* pzcIn,
                           const char* pzcOut)
{
    return probed.usCcsidIn == pucoreData->usCcsidIn && probed.usCcsidOut == pucoreData->usCcsidOut &&
           probed.boFallbackIn == (ucnv_usesFallback(pucoreData->pconvIn) != 0) &&
           probed.boFallbackOut == (ucnv_usesFallback(pucoreData->pconvOut) != 0) &&
           std::strcmp(probed.acIn, pzcIn) == 0 && std::strcmp(probed.acOut, pzcOut) == 0;
}

// Fills the descriptor's tables of common and converted bytes, from the
// pair's earlier probes where there were some. A table that memory refuses is
// left out, as a probe without memory leaves it.
static void _ucoreProbePair(vrkucoreData* pucoreData)
{
    static std::mutex mutexProbed;
    static _ucoreProbed aProbed[UCORE_PROBED_PAIRS];
    static size_t nProbed = 0;
    const char* pzcIn = nullptr;
    const char* pzcOut = nullptr;
    if (pucoreData->pconvIn == nullptr || pucoreData->pconvOut == nullptr ||
        !_ucorePairNames(pucoreData, &pzcIn, &pzcOut)) {
        _ucoreFindSame(pucoreData);
        (void)_ucoreFindByte(pucoreData); // a table refused is only the slower way
        return;
    }
    std::lock_guard<std::mutex> lock(mutexProbed);
    for (size_t i = 0; i < nProbed; i++) {
        const _ucoreProbed& probed = aProbed[i];
        if (!_ucoreSamePair(probed, pucoreData, pzcIn, pzcOut))
            continue;
        pucoreData->aullSame[0] = probed.aullSame[0];
        pucoreData->aullSame[1] = probed.aullSame[1];
        std::free(pucoreData->pusByte);
        pucoreData->pusByte = nullptr;
        if (probed.boByte) {
            pucoreData->pusByte = static_cast<uint16_t*>(std::malloc(sizeof probed.ausByte));
            if (pucoreData->pusByte != nullptr)
                std::memcpy(pucoreData->pusByte, probed.ausByte, sizeof probed.ausByte);
        }
        return;
    }
    _ucoreFindSame(pucoreData);
    // A table memory refused is no answer of the pair's: the next one probes again.
    if (!_ucoreFindByte(pucoreData) || nProbed == UCORE_PROBED_PAIRS)
        return;
    _ucoreProbed& probed = aProbed[nProbed++];
    probed.usCcsidIn = pucoreData->usCcsidIn;
    probed.usCcsidOut = pucoreData->usCcsidOut;
    probed.boFallbackIn = ucnv_usesFallback(pucoreData->pconvIn) != 0;
    probed.boFallbackOut = ucnv_usesFallback(pucoreData->pconvOut) != 0;
    std::strcpy(probed.acIn, pzcIn);
    std::strcpy(probed.acOut, pzcOut);
    probed.aullSame[0] = pucoreData->aullSame[0];
    probed.aullSame[1] = pucoreData->aullSame[1];
    probed.boByte = pucoreData->pusByte != nullptr;
    if (probed.boByte)
        std::memcpy(probed.ausByte, pucoreData->pusByte, sizeof probed.ausByte);
}

// The leading bytes of pc that convert to themselves.
static inline int32_t _ucoreSameLead(const vrkucoreData* pucoreData, const unsigned char* pc, int32_t n)
{
    int32_t i = 0;
    // Where every ASCII byte converts to itself, the run ends at the first
    // high bit, found a word at a time; the last word is read short.
    if ((pucoreData->aullSame[0] & pucoreData->aullSame[1]) == ~uint64_t{0}) {
        for (; i < n; i += 8) {
            uint64_t ull = vrkucoreLoadShort(pc + i, static_cast<size_t>(std::min(n - i, 8)));
            uint64_t ullHigh = ull & 0x8080808080808080;
            // Bytes in memory order are the word's from its low end.
            if (ullHigh != 0)
                return i + std::countr_zero(ullHigh) / 8;
        }
        return n;
    }
    while (i < n && pc[i] < 0x80 && (pucoreData->aullSame[pc[i] >> 6] >> (pc[i] & 63) & 1) != 0)
        i++;
    return i;
}

uint32_t vrkucoreDataOpenConverters(vrkucoreData* pucoreData, uint16_t* pusCcsidFailed) noexcept
{
    OASSERT(pucoreData != NULL);
    // Opening again replaces the converters of earlier CCSIDs.
    for (UConverter** ppconv : {&pucoreData->pconvIn, &pucoreData->pconvOut})
        if (*ppconv != nullptr) {
            ucnv_close(*ppconv);
            *ppconv = nullptr;
        }
    uint32_t iRc = 0;
    bool boNoMemory = false;
    if (pucoreData->usCcsidIn != OCNVFT_CCSID_UTF16) {
        pucoreData->pconvIn = _ucoreOpen(pucoreData->usCcsidIn, false, &boNoMemory);
        if (pucoreData->pconvIn != nullptr)
            pucoreData->sCharSize = ucnv_getMaxCharSize(pucoreData->pconvIn);
        else {
            iRc = VRKUCORE_E_OPEN;
            if (pusCcsidFailed != nullptr)
                *pusCcsidFailed = pucoreData->usCcsidIn;
        }
    }
    if (pucoreData->usCcsidOut != OCNVFT_CCSID_UTF16) {
        pucoreData->pconvOut = _ucoreOpen(pucoreData->usCcsidOut, true, &boNoMemory);
        if (pucoreData->pconvOut != nullptr)
            pucoreData->sCharSize = ucnv_getMaxCharSize(pucoreData->pconvOut);
        else if (iRc == 0) {
            iRc = VRKUCORE_E_OPEN;
            if (pusCcsidFailed != nullptr)
                *pusCcsidFailed = pucoreData->usCcsidOut;
        }
    } else
        // Every source character of at most one byte per unit, and every
        // supplementary character, fits in two bytes per source byte.
        pucoreData->sCharSize = 2;
    _ucoreCountSubstitutions(pucoreData);
    _ucoreProbePair(pucoreData);
    // Characters beyond ASCII (the accented letters of most text, and the
    // many a one-byte page substitutes) go by the process's table of the
    // output converter, made once for every descriptor of that page.
    pucoreData->pusBmp = pucoreData->usCcsidIn == 1208 && pucoreData->pconvIn != nullptr
                             ? ocnvftBmpTable(pucoreData->pconvOut)
                             : nullptr;
    if (iRc != 0 && boNoMemory)
        return orcNoMemory(VRKUCORE_E_MEMORY, "OPENING THE CONVERTERS OF A COLUMN");
    return iRc;
}

// Whether the copy failed: a clone without its separator, decimal point or pad
// would write every row without them.
static bool _ucoreCopyInline(ochar* pcharTarget, const ochar* pcharSource)
{
    return pcharSource->data.pcBuffer != nullptr && ocharInitCopy(pcharTarget, pcharSource) != 0;
}

static vrkucoreData* _ucoreClone(vrkucoreData* pucoreData, unsigned char* pcWork, int32_t iWorkSize);

vrkucoreData* vrkucoreDataClone(vrkucoreData* pucoreData)
{
    return _ucoreClone(pucoreData, nullptr, 0);
}

vrkucoreData* vrkucoreDataCloneShared(vrkucoreData* pucoreData, unsigned char* pcWork, int32_t iWorkSize)
{
    OASSERT(pcWork != NULL && iWorkSize % 4 == 0);
    OASSERT(pucoreData == NULL || iWorkSize >= pucoreData->iWorkSize);
    return _ucoreClone(pucoreData, pcWork, iWorkSize);
}

static vrkucoreData* _ucoreClone(vrkucoreData* pucoreData, unsigned char* pcWork, int32_t iWorkSize)
{
    if (pucoreData == nullptr)
        return nullptr;
    vrkucoreData* pcopy = vrkucoreDataCreate();
    if (pcopy == nullptr)
        return nullptr;
    pcopy->ulKey = pucoreData->ulKey;
    pcopy->ulCoreFlags = pucoreData->ulCoreFlags;
    bool boFailed = false;
    if (pucoreData->pcolOut != nullptr) {
        pcopy->pcolOut = vrkcolClone(pucoreData->pcolOut);
        pcopy->boOwnsColOut = 1;
        boFailed |= pcopy->pcolOut == nullptr;
    }
    pcopy->cDelim = pucoreData->cDelim;
    boFailed |= _ucoreCopyInline(&pcopy->charDelim, &pucoreData->charDelim);
    boFailed |= _ucoreCopyInline(&pcopy->charSep, &pucoreData->charSep);
    boFailed |= _ucoreCopyInline(&pcopy->charDecimal, &pucoreData->charDecimal);
    boFailed |= _ucoreCopyInline(&pcopy->charSignPlus, &pucoreData->charSignPlus);
    pcopy->sNullIndPos = pucoreData->sNullIndPos;
    pcopy->sValuePos = pucoreData->sValuePos;
    ochar** apcharFrom[] = {&pucoreData->pcharNull, &pucoreData->pcharNotNull, &pucoreData->pcharConstant,
                            &pucoreData->pcharNullDefault};
    ochar** apcharTo[] = {&pcopy->pcharNull, &pcopy->pcharNotNull, &pcopy->pcharConstant, &pcopy->pcharNullDefault};
    for (size_t i = 0; i < 4; i++)
        if (*apcharFrom[i] != nullptr)
            boFailed |= (*apcharTo[i] = ocharClone(*apcharFrom[i])) == nullptr;
    boFailed |= _ucoreCopyInline(&pcopy->charPad, &pucoreData->charPad);
    pcopy->sTemplateLen = pucoreData->sTemplateLen;
    if (pucoreData->pcTemplate != nullptr) {
        size_t ulLen = pucoreData->sTemplateLen > 0 ? static_cast<size_t>(pucoreData->sTemplateLen) : 0;
        pcopy->pcTemplate = static_cast<char*>(std::malloc(ulLen + 1));
        if (pcopy->pcTemplate != nullptr) {
            std::memcpy(pcopy->pcTemplate, pucoreData->pcTemplate, ulLen);
            pcopy->pcTemplate[ulLen] = 0;
        }
        boFailed |= pcopy->pcTemplate == nullptr;
    }
    pcopy->sPosCentury = pucoreData->sPosCentury;
    pcopy->sPosYear = pucoreData->sPosYear;
    pcopy->sPosMonth = pucoreData->sPosMonth;
    pcopy->sPosDay = pucoreData->sPosDay;
    pcopy->sPosHour = pucoreData->sPosHour;
    pcopy->sPosMinute = pucoreData->sPosMinute;
    pcopy->sPosSecond = pucoreData->sPosSecond;
    pcopy->sPosMicro = pucoreData->sPosMicro;
    pcopy->iWorkChars = pucoreData->iWorkChars;
    pcopy->iHeaderColumn = pucoreData->iHeaderColumn;
    pcopy->usCcsidIn = pucoreData->usCcsidIn;
    pcopy->usCcsidOut = pucoreData->usCcsidOut;
    pcopy->pucEbcdicText = pucoreData->pucEbcdicText;
    pcopy->iWorkSize = pucoreData->iWorkSize;
    // Only a descriptor that converts through a work area takes the shared
    // one: another keeps its iWorkChars (the IXF row end's header column).
    if (pcWork != nullptr && pucoreData->pcWorkBuffer != nullptr) {
        pcopy->pcWorkBuffer = pcWork;
        pcopy->iWorkSize = iWorkSize;
        pcopy->iWorkChars = iWorkSize / 2;
        pcopy->boSharedWork = 1;
    } else if (pucoreData->pcWorkBuffer != nullptr) {
        pcopy->pcWorkBuffer = static_cast<unsigned char*>(
            std::calloc(pucoreData->iWorkSize > 0 ? static_cast<size_t>(pucoreData->iWorkSize) : 4, 1));
        boFailed |= pcopy->pcWorkBuffer == nullptr;
    }
    pcopy->sCharSize = pucoreData->sCharSize;
    std::memcpy(pcopy->aucIndicator, pucoreData->aucIndicator, sizeof pcopy->aucIndicator);
    pcopy->aullSame[0] = pucoreData->aullSame[0];
    pcopy->aullSame[1] = pucoreData->aullSame[1];
    if (pucoreData->pusByte != nullptr) {
        pcopy->pusByte = static_cast<uint16_t*>(std::malloc(256 * sizeof(uint16_t)));
        if (pcopy->pusByte != nullptr)
            std::memcpy(pcopy->pusByte, pucoreData->pusByte, 256 * sizeof(uint16_t));
    }
    pcopy->boConvertLost = pucoreData->boConvertLost;
    if (pucoreData->pconvIn != nullptr || pucoreData->pconvOut != nullptr) {
        pcnvftConverter pair;
        ocnvftInitConverter(&pair, pucoreData->pconvIn, pucoreData->pconvOut);
        pcnvftConverter* ppairNew = ocnvftCloneConverter(&pair);
        if (ppairNew != nullptr) {
            pcopy->pconvIn = ppairNew->pconvSrcToU;
            pcopy->pconvOut = ppairNew->pconvUToTgt;
            std::free(ppairNew);
            _ucoreCountSubstitutions(pcopy);
        } else
            // Without its converters the copy would take the source bytes for
            // UTF-16; it converts nothing and says so instead.
            pcopy->boConvertLost = 1;
    }
    // The table learns through the copy's own output converter.
    pcopy->pusBmp = pcopy->pconvOut != nullptr ? pucoreData->pusBmp : nullptr;
    if (boFailed) {
        vrkucoreDataDestroy(pcopy);
        return nullptr;
    }
    return pcopy;
}

void vrkucoreDataDestroy(vrkucoreData* pucoreData)
{
    if (pucoreData == nullptr)
        return;
    ocharDelete(&pucoreData->charDelim);
    ocharDelete(&pucoreData->charSep);
    ocharDelete(&pucoreData->charDecimal);
    ocharDelete(&pucoreData->charSignPlus);
    ocharDelete(&pucoreData->charPad);
    for (ochar* pchar :
         {pucoreData->pcharNull, pucoreData->pcharNotNull, pucoreData->pcharConstant, pucoreData->pcharNullDefault})
        if (pchar != nullptr)
            ocharDestroy(pchar);
    std::free(pucoreData->pcTemplate);
    std::free(pucoreData->pzcLoadFormat);
    std::free(pucoreData->pusByte);
    if (!pucoreData->boSharedWork)
        std::free(pucoreData->pcWorkBuffer);
    if (pucoreData->pconvIn != nullptr)
        ucnv_close(pucoreData->pconvIn);
    if (pucoreData->pconvOut != nullptr)
        ucnv_close(pucoreData->pconvOut);
    if (pucoreData->boOwnsColOut && pucoreData->pcolOut != nullptr)
        vrkcolDestroy(pucoreData->pcolOut);
    std::free(pucoreData);
}

// ---------------------------------------------------------------------------
// Shared routines

static void _ucoreFailed(uint32_t* piRc)
{
    if (piRc != nullptr)
        *piRc = std::max(*piRc, VRKUCORE_E_CONVERT);
}

static void _ucoreCut(uint32_t* piRc)
{
    if (piRc != nullptr)
        *piRc = std::max(*piRc, VRKUCORE_W_CUT);
}

// n units, less a lead surrogate left without its trail by a cut.
static int32_t _ucoreWhole(const UChar* pu, int32_t n)
{
    return n > 0 && U16_IS_LEAD(pu[n - 1]) ? n - 1 : n;
}

// Brings the value into the work buffer as host-order UTF-16; gives the units.
// A prefix of a longer value (boPrefix) may end inside a character, which is
// left out; a work buffer too small for the value is a sizing fault.
static int32_t _ucoreToUnicode(vrkucoreData* pucoreData, int32_t iLenIn, const void* pvIn, bool boPrefix,
                               uint32_t* piRc)
{
    auto* pu = reinterpret_cast<UChar*>(pucoreData->pcWorkBuffer);
    if (pucoreData->pconvIn != nullptr) {
        UErrorCode status = U_ZERO_ERROR;
        int32_t n;
        if (boPrefix) {
            // Without flush a character cut at the end stays in the converter's
            // state, and is dropped with it.
            UChar* puTarget = pu;
            const char* pcSource = static_cast<const char*>(pvIn);
            ucnv_resetToUnicode(pucoreData->pconvIn);
            ucnv_toUnicode(pucoreData->pconvIn, &puTarget, pu + pucoreData->iWorkChars, &pcSource, pcSource + iLenIn,
                           nullptr, false, &status);
            UErrorCode statusPending = U_ZERO_ERROR;
            if (U_SUCCESS(status) && ucnv_toUCountPending(pucoreData->pconvIn, &statusPending) > 0)
                _ucoreCut(piRc);
            ucnv_resetToUnicode(pucoreData->pconvIn);
            n = static_cast<int32_t>(puTarget - pu);
        } else
            n = ucnv_toUChars(pucoreData->pconvIn, pu, pucoreData->iWorkChars, static_cast<const char*>(pvIn), iLenIn,
                              &status);
        n = std::clamp(n, 0, pucoreData->iWorkChars);
        if (U_FAILURE(status)) {
            OMSGS_TRACE("RC ucnv_toUChars = %d : %s\n", status, u_errorName(status));
            _ucoreFailed(piRc);
        }
        return _ucoreWhole(pu, n);
    }
    // A UTF-16 source: big-endian units; an odd last byte is no character.
    int32_t n = iLenIn / 2;
    if (n > pucoreData->iWorkChars) {
        n = pucoreData->iWorkChars;
        _ucoreFailed(piRc);
    }
    auto* pc = static_cast<const unsigned char*>(pvIn);
    for (int32_t i = 0; i < n; i++)
        pu[i] = static_cast<UChar>(pc[2 * i] << 8 | pc[2 * i + 1]);
    if (n > 0 && U16_IS_LEAD(pu[n - 1]) && boPrefix) {
        _ucoreCut(piRc);
        n--;
    }
    return n;
}

// ucnv_fromUChars of the first n units; -1 when they do not fit or fail.
static int32_t _ucoreFromUnicode(UConverter* pconv, const UChar* pu, int32_t n, char* pcOut, int32_t iCapacity)
{
    UErrorCode status = U_ZERO_ERROR;
    int32_t iLen = ucnv_fromUChars(pconv, pcOut, iCapacity, pu, n, &status);
    if (status == U_STRING_NOT_TERMINATED_WARNING)
        status = U_ZERO_ERROR;
    return U_FAILURE(status) || iLen > iCapacity ? -1 : iLen;
}

static int32_t _ucoreConvert(vrkucoreData* pucoreData, int32_t iLenIn, const void* pvIn, int32_t iCapacity, void* pvOut,
                             bool boPrefix, uint32_t* piRc);

int32_t vrkucoreConvert(vrkucoreData* pucoreData, int32_t iLenIn, const void* pvIn, int32_t iCapacity, void* pvOut,
                        uint32_t* piRc) noexcept
{
    // The usual value, ASCII that fits and converts to itself, is one copy.
    auto n = static_cast<size_t>(iLenIn);
    int32_t iCap = iCapacity < 1 ? pucoreData->iWorkSize : iCapacity;
    auto* pcIn = static_cast<const unsigned char*>(pvIn);
    auto* pcOut = static_cast<unsigned char*>(pvOut);
    if (iLenIn > 0 && iLenIn <= iCap && vrkucoreAsciiSame(pucoreData) && vrkucoreNoneOf<true, false>(pcIn, n, 0)) {
        vrkucoreCopyShort(pcOut, pcIn, n);
        return iLenIn;
    }
    // Else, between one-byte pages, a value that fits goes by the table up
    // to a byte it lacks (rare), and the rest the long way.
    const uint16_t* pusByte = pucoreData->pusByte;
    if (pusByte != nullptr && iLenIn > 0 && iLenIn <= iCap && iLenIn <= pucoreData->iWorkChars &&
        pucoreData->boConvertLost == 0 && pucoreData->pcWorkBuffer != nullptr) {
        int32_t i = 0;
        for (; i < iLenIn && pusByte[pcIn[i]] <= 0xFF; i++)
            pcOut[i] = static_cast<unsigned char>(pusByte[pcIn[i]]);
        if (i == iLenIn)
            return iLenIn;
        if (i > 0)
            return i + _ucoreConvert(pucoreData, iLenIn - i, pcIn + i, iCap - i, pcOut + i, false, piRc);
    }
    return _ucoreConvert(pucoreData, iLenIn, pvIn, iCapacity, pvOut, false, piRc);
}

int32_t vrkucoreConvertPrefix(vrkucoreData* pucoreData, int32_t iLenIn, const void* pvIn, int32_t iCapacity,
                              void* pvOut, uint32_t* piRc) noexcept
{
    return _ucoreConvert(pucoreData, iLenIn, pvIn, iCapacity, pvOut, true, piRc);
}

static int32_t _ucoreConvert(vrkucoreData* pucoreData, int32_t iLenIn, const void* pvIn, int32_t iCapacity, void* pvOut,
                             bool boPrefix, uint32_t* piRc)
{
    OASSERT(pucoreData != NULL);
    if (iLenIn < 1)
        return 0;
    if (pucoreData->boConvertLost || pucoreData->pcWorkBuffer == nullptr) {
        _ucoreFailed(piRc);
        return 0;
    }
    if (iCapacity < 1)
        iCapacity = pucoreData->iWorkSize;
    // Most text is mostly ASCII: ICU sees only what follows the leading run
    // that both pages hold alike.
    if (pucoreData->pconvIn != nullptr && pucoreData->pconvOut != nullptr) {
        auto* pcIn = static_cast<const unsigned char*>(pvIn);
        int32_t k = _ucoreSameLead(pucoreData, pcIn, std::min(iLenIn, iCapacity));
        auto* pcOut = static_cast<unsigned char*>(pvOut);
        if (k == iLenIn) {
            vrkucoreCopyShort(pcOut, pcIn, static_cast<size_t>(k));
            return k;
        }
        int32_t i = k, o = k;
        if (k < iCapacity)
            vrkucoreCopyShort(pcOut, pcIn, static_cast<size_t>(k));
        // Past the run, bytes and BMP characters go by the tables and ASCII
        // on as it is, until a character only ICU knows or a full field.
        const uint16_t* pusBmp = pucoreData->pusBmp;
        // A value longer than the pivot would hold is the sizing fault it
        // is with ICU, table or not.
        const uint16_t* pusByte = iLenIn <= pucoreData->iWorkChars ? pucoreData->pusByte : nullptr;
        const bool boAsciiSame = (pucoreData->aullSame[0] & pucoreData->aullSame[1]) == ~uint64_t{0};
        const bool boBmp = pusBmp != nullptr && iLenIn <= pucoreData->iWorkChars;
        // What the tables substituted, should ICU take the whole value after all.
        const uint32_t ulSubstituted = pucoreData->ulSubstituted;
        while ((pusBmp != nullptr || pusByte != nullptr) && i < iLenIn && o < iCapacity) {
            unsigned char c = pcIn[i];
            // A run of ASCII that converts to itself goes a word at a time.
            if (pusByte != nullptr && pusByte[c] <= 0xFF && !(c < 0x80 && boAsciiSame)) {
                pcOut[o++] = static_cast<unsigned char>(pusByte[c]);
                i++;
                continue;
            }
            if (c < 0x80) {
                int32_t r = _ucoreSameLead(pucoreData, pcIn + i, std::min(iLenIn - i, iCapacity - o));
                if (r > 0) {
                    vrkucoreCopyShort(pcOut + o, pcIn + i, static_cast<size_t>(r));
                    i += r;
                    o += r;
                    continue;
                }
                if (!boBmp)
                    break;
            }
            if (pusBmp == nullptr)
                break;
            int32_t iChar = 0;
            uint16_t us = vrkucoreBmpChar(pucoreData, pcIn + i, iLenIn - i, &iChar);
            // Past the pivot's length only the two-byte characters that
            // convert whole go by the table; the rest is ICU's to refuse.
            if (us == OCNVFT_BMP_NONE || (!boBmp && (iChar != 2 || (us & OCNVFT_BMP_SUBSTITUTED) != 0)))
                break;
            // Counted as ICU's substitution counts it.
            pucoreData->ulSubstituted += (us & OCNVFT_BMP_SUBSTITUTED) != 0 ? 1 : 0;
            pcOut[o++] = static_cast<unsigned char>(us);
            i += iChar;
        }
        if (i == iLenIn)
            return o;
        // The rest starts with a character neither shortcut takes, so it goes
        // to ICU; a full field is cut by ICU over the whole value.
        if (i > 0 && o < iCapacity)
            return o + _ucoreConvert(pucoreData, iLenIn - i, pcIn + i, iCapacity - o, pcOut + o, boPrefix, piRc);
        pucoreData->ulSubstituted = ulSubstituted;
    }
    int32_t n = _ucoreToUnicode(pucoreData, iLenIn, pvIn, boPrefix, piRc);
    auto* pu = reinterpret_cast<const UChar*>(pucoreData->pcWorkBuffer);
    if (pucoreData->pconvOut != nullptr) {
        if (n == 0)
            return 0;
        auto* pcOut = static_cast<char*>(pvOut);
        uint32_t ulSubstituted = pucoreData->ulSubstituted;
        UErrorCode status = U_ZERO_ERROR;
        int32_t iLen = ucnv_fromUChars(pucoreData->pconvOut, pcOut, iCapacity, pu, n, &status);
        if (status != U_BUFFER_OVERFLOW_ERROR) {
            if (U_FAILURE(status)) {
                OMSGS_TRACE("RC ucnv_fromUChars = %d : %s\n", status, u_errorName(status));
                _ucoreFailed(piRc);
            }
            return std::clamp(iLen, 0, iCapacity);
        }
        // Too long for the field: the longest prefix of whole characters that
        // fits once converted, shift state closed, found by halving (a cut is
        // rare, so its cost does not matter).
        _ucoreCut(piRc);
        int32_t iLow = 0, iHigh = n;
        while (iHigh - iLow > 1) {
            int32_t iMid = iLow + (iHigh - iLow) / 2;
            if (_ucoreFromUnicode(pucoreData->pconvOut, pu, _ucoreWhole(pu, iMid), pcOut, iCapacity) >= 0)
                iLow = iMid;
            else
                iHigh = iMid;
        }
        // The trials counted their substitutions too: only the prefix kept counts.
        pucoreData->ulSubstituted = ulSubstituted;
        iLen = _ucoreFromUnicode(pucoreData->pconvOut, pu, _ucoreWhole(pu, iLow), pcOut, iCapacity);
        return std::max(iLen, 0);
    }
    int32_t iUnits = n;
    if (2 * iUnits > iCapacity) {
        iUnits = _ucoreWhole(pu, iCapacity / 2);
        _ucoreCut(piRc);
    }
    auto* pc = static_cast<unsigned char*>(pvOut);
    for (int32_t i = 0; i < iUnits; i++) {
        pc[2 * i] = static_cast<unsigned char>(pu[i] >> 8);
        pc[2 * i + 1] = static_cast<unsigned char>(pu[i]);
    }
    return 2 * iUnits;
}

int32_t vrkucoreConvertDD(vrkucoreData* pucoreData, int32_t iLenIn, const void* pvIn, int32_t iCapacity, void* pvOut,
                          int32_t* piDoubled, uint32_t* piRc) noexcept
{
    OASSERT(pucoreData != NULL && piDoubled != NULL);
    *piDoubled = 0;
    if (iLenIn < 1)
        return 0;
    if (pucoreData->pconvOut != nullptr) {
        int32_t iLen = vrkucoreConvert(pucoreData, iLenIn, pvIn, iCapacity, pvOut, piRc);
        auto* pc = static_cast<unsigned char*>(pvOut);
        auto ucDelim = static_cast<unsigned char>(pucoreData->cDelim);
        // A mixed page's delimiters are found character by character and
        // doubled as they come; they are rare, so the moves cost little.
        if (const ocnvftChars* pchars = vrkucoreDelimChars(pucoreData->usCcsidOut, ucDelim); pchars != nullptr) {
            bool boDouble = false, boSingle = false;
            for (int32_t i = 0; i < iLen;) {
                int32_t l = std::min(ocnvftCharNext(pchars, pc + i, iLen - i, &boDouble, &boSingle), iLen - i);
                if (boSingle && pc[i] == ucDelim) {
                    std::memmove(pc + i + 1, pc + i, static_cast<size_t>(iLen - i));
                    iLen++;
                    (*piDoubled)++;
                    l = 2;
                }
                i += l;
            }
            return iLen;
        }
        int32_t k = static_cast<int32_t>(std::count(pc, pc + iLen, ucDelim));
        *piDoubled = k;
        // Spread from the end so that every byte moves once.
        for (int32_t i = iLen - 1; i >= 0 && k > 0; i--) {
            pc[i + k] = pc[i];
            if (pc[i] == ucDelim)
                pc[i + --k] = ucDelim;
        }
        return iLen + *piDoubled;
    }
    if (pucoreData->boConvertLost || pucoreData->pcWorkBuffer == nullptr) {
        _ucoreFailed(piRc);
        return 0;
    }
    if (iCapacity < 1)
        iCapacity = pucoreData->iWorkSize;
    int32_t n = _ucoreToUnicode(pucoreData, iLenIn, pvIn, false, piRc);
    auto* pu = reinterpret_cast<const UChar*>(pucoreData->pcWorkBuffer);
    auto* pc = static_cast<unsigned char*>(pvOut);
    // Both sides signed and widened: a delimiter byte from 0x80 matches 0xFF80 and up.
    auto sDelim = static_cast<int16_t>(static_cast<signed char>(pucoreData->cDelim));
    int32_t iOut = 0;
    for (int32_t i = 0; i < n; i++) {
        int iTimes = static_cast<int16_t>(pu[i]) == sDelim ? 2 : 1;
        if (iOut + 2 * iTimes > iCapacity) {
            _ucoreFailed(piRc);
            break;
        }
        for (int t = 0; t < iTimes; t++, iOut += 2) {
            pc[iOut] = static_cast<unsigned char>(pu[i] >> 8);
            pc[iOut + 1] = static_cast<unsigned char>(pu[i]);
        }
    }
    return iOut;
}

unsigned char* vrkucoreCopyDoubled(const ocnvftChars* pchars, const unsigned char* pc, int32_t n, unsigned char ucDelim,
                                   unsigned char* pcOut, const unsigned char* pcLimit, bool* pboCut) noexcept
{
    bool boDouble = false, boSingle = false;
    *pboCut = false;
    for (int32_t i = 0; i < n;) {
        int32_t l = std::min(ocnvftCharNext(pchars, pc + i, n - i, &boDouble, &boSingle), n - i);
        int32_t iTimes = boSingle && pc[i] == ucDelim ? 2 : 1;
        if (pcLimit - pcOut < l * iTimes) {
            *pboCut = true;
            break;
        }
        for (int t = 0; t < iTimes; t++, pcOut += l)
            std::memcpy(pcOut, pc + i, static_cast<size_t>(l));
        i += l;
    }
    return pcOut;
}

uint32_t vrkucoreReport(vrkucoreData* pucoreData, uint32_t iRc, int32_t iLimit) noexcept
{
    if (pucoreData == nullptr)
        return iRc;
    int iColumn = pucoreData->pcolOut != nullptr ? pucoreData->pcolOut->iNumero : 0;
    uint8_t ucBit = 0;
    switch (iRc) {
    case VRKUCORE_W_CUT: ucBit = iLimit > 0 ? VRKUCORE_R_CUT : 0; break;
    case VRKUCORE_E_VALUE: ucBit = VRKUCORE_R_VALUE; break;
    case VRKUCORE_E_LOBNAME: ucBit = VRKUCORE_R_LOBNAME; break;
    case VRKUCORE_E_CONVERT: ucBit = VRKUCORE_R_CONVERT; break;
    default: break;
    }
    if (ucBit == 0 || (pucoreData->ucReported & ucBit) != 0)
        return iRc;
    pucoreData->ucReported |= ucBit;
    switch (ucBit) {
    case VRKUCORE_R_CUT: omsgsFMTEDO(vrku441w, iLimit, iColumn); break;
    // Reasons 5 and 6 complete those of the daemon: a value whose stored place
    // or length lies outside its row or column, and a value ICU refused.
    case VRKUCORE_R_VALUE: omsgsFMTEDO(vrku388e, pucoreData->usCcsidOut, 5); break;
    case VRKUCORE_R_CONVERT: omsgsFMTEDO(vrku388e, pucoreData->usCcsidOut, 6); break;
    default: omsgsFMTEDO(vrku392e); break;
    }
    return iRc;
}

uint32_t vrkucoreReportSubstituted(vrkucoreData* pucoreData) noexcept
{
    if (pucoreData == nullptr || pucoreData->ulSubstituted == 0)
        return 0;
    uint32_t ulCount = pucoreData->ulSubstituted;
    pucoreData->ulSubstituted = 0;
    const VRKCOL* pcol = pucoreData->pcolOut;
    std::string strName =
        pcol != nullptr && pcol->pcharName != nullptr && pcol->pcharName->data.pcBuffer != nullptr
            ? std::string(ocharGetBuffer(pcol->pcharName), static_cast<size_t>(std::max(pcol->pcharName->iSizeUsed, 0)))
            : std::to_string(pcol != nullptr ? pcol->iNumero : 0);
    return orcFail(VRKUCORE_W_SUBSTITUTED, vrku427w, ulCount, strName.c_str(),
                   static_cast<int>(pucoreData->usCcsidOut));
}

// A stateful EBCDIC prefix: shift-out and shift-in switch between one and
// two bytes per character.
static int32_t _ucoreStatefulPrefix(const unsigned char* pc, int32_t iLen, int32_t iMax, bool* pboShiftIn)
{
    bool boDouble = false;
    int32_t iCut = 0;
    bool boCutDouble = false;
    for (int32_t i = 0; i < iLen;) {
        int32_t iNext = i + (pc[i] == 0x0E || pc[i] == 0x0F ? 1 : boDouble ? 2 : 1);
        bool boNextDouble = pc[i] == 0x0E ? true : pc[i] == 0x0F ? false : boDouble;
        if (iNext > iLen || iNext + (boNextDouble ? 1 : 0) > iMax)
            break;
        i = iNext;
        boDouble = boNextDouble;
        iCut = i;
        boCutDouble = boDouble;
    }
    *pboShiftIn = boCutDouble;
    return iCut;
}

int32_t vrkucoreCharPrefix(const unsigned char* pc, int32_t iLen, int32_t iMax, uint16_t usCcsid, UConverter* pconv,
                           bool* pboShiftIn) noexcept
{
    *pboShiftIn = false;
    int32_t iLimit = std::min(iLen, iMax);
    if (iLimit <= 0)
        return 0;
    unsigned int uiFlags = ocharGetFlagCcsid(usCcsid);
    // A value kept as stored has no converter: its code page's table tells.
    const ocnvftChars* pchars = usCcsid != 1208 ? ocnvftCharsOf(usCcsid) : nullptr;
    if ((pconv != nullptr && ucnv_getType(pconv) == UCNV_EBCDIC_STATEFUL) ||
        (pchars != nullptr && pchars->ucKind == OCNVFT_CHARS_SHIFT))
        return _ucoreStatefulPrefix(pc, iLen, iMax, pboShiftIn);
    if (usCcsid == 1208)
        return vrkucoreUtf8Prefix(pc, iLen, iMax);
    if (pchars != nullptr) {
        bool boDouble = false, boSingle = false;
        int32_t i = 0;
        while (i < iLimit) {
            int32_t l = ocnvftCharNext(pchars, pc + i, iLen - i, &boDouble, &boSingle);
            if (i + l > iLimit)
                break;
            i += l;
        }
        return i;
    }
    if (pconv == nullptr && ((uiFlags & OCHAR_F_UNICODE) || (uiFlags & OCHAR_F_DBCS))) {
        // UTF-16 or a pure double-byte code page: whole units, and no
        // surrogate pair split.
        int32_t i = iLimit & ~1;
        if ((uiFlags & OCHAR_F_UNICODE) && i >= 2 && (pc[i - 2] & 0xFC) == 0xD8)
            i -= 2;
        return i;
    }
    if (pconv == nullptr || ucnv_getMaxCharSize(pconv) == 1)
        return iLimit;
    // Other multi-byte code pages: walk the characters with the converter.
    ucnv_resetToUnicode(pconv);
    const char* pcsStart = reinterpret_cast<const char*>(pc);
    const char* pcs = pcsStart;
    const char* pcsLimit = pcsStart + iLen;
    int32_t iCut = 0;
    while (pcs < pcsLimit) {
        UErrorCode status = U_ZERO_ERROR;
        ucnv_getNextUChar(pconv, &pcs, pcsLimit, &status);
        if (U_FAILURE(status) || pcs - pcsStart > iLimit)
            break;
        iCut = static_cast<int32_t>(pcs - pcsStart);
    }
    ucnv_resetToUnicode(pconv);
    return iCut;
}

int32_t vrkucoreUtf8Prefix(const unsigned char* pc, int32_t iLen, int32_t iMax) noexcept
{
    int32_t iLimit = std::min(iLen, iMax);
    if (iLimit <= 0)
        return 0;
    // The character that holds the last byte kept must end there too.
    int32_t j = iLimit - 1;
    while (j > 0 && iLimit - j < 4 && (pc[j] & 0xC0) == 0x80)
        j--;
    unsigned char uc = pc[j];
    int32_t iChar = uc < 0xC0 ? 1 : uc < 0xE0 ? 2 : uc < 0xF0 ? 3 : 4;
    return j + iChar <= iLimit ? iLimit : j;
}

int32_t vrkucoreFloatText(double d, bool boReal, bool boGeneral, char* pc) noexcept
{
    char ac[48];
    // The shortest digits that read back as the value in its own type: a
    // REAL's are those of the float, never of its widened double.
    auto res = boReal ? std::to_chars(ac, ac + sizeof ac, static_cast<float>(d), std::chars_format::scientific)
                      : std::to_chars(ac, ac + sizeof ac, d, std::chars_format::scientific);
    auto iLen = static_cast<int32_t>(res.ptr - ac);
    const char* pcE = std::find(ac, ac + iLen, 'e');
    if (!std::isfinite(d) || !boGeneral || pcE == ac + iLen) {
        for (int32_t i = 0; i < iLen; i++)
            pc[i] = ac[i] >= 'a' && ac[i] <= 'z' ? static_cast<char>(ac[i] - 'a' + 'A') : ac[i];
        return iLen;
    }
    // The general form keeps the positions of the type's %G: fixed for a
    // decimal exponent from -4 to below 6 (REAL) or 15 (DOUBLE).
    int iExp = 0;
    std::from_chars(pcE + 1 + (pcE[1] == '+' ? 1 : 0), ac + iLen, iExp);
    if (iExp < -4 || iExp >= (boReal ? 6 : 15)) {
        for (int32_t i = 0; i < iLen; i++)
            pc[i] = ac[i] == 'e' ? 'E' : ac[i];
        return iLen;
    }
    char acDigits[24];
    int iNbDigits = 0;
    const char* pcMant = ac;
    char* pcOut = pc;
    if (*pcMant == '-')
        *pcOut++ = *pcMant++;
    for (; pcMant < pcE; pcMant++)
        if (*pcMant != '.')
            acDigits[iNbDigits++] = *pcMant;
    if (iExp < 0) {
        *pcOut++ = '0';
        *pcOut++ = '.';
        for (int i = 0; i < -iExp - 1; i++)
            *pcOut++ = '0';
        for (int i = 0; i < iNbDigits; i++)
            *pcOut++ = acDigits[i];
    } else {
        for (int i = 0; i <= iExp; i++)
            *pcOut++ = i < iNbDigits ? acDigits[i] : '0';
        if (iNbDigits > iExp + 1) {
            *pcOut++ = '.';
            for (int i = iExp + 1; i < iNbDigits; i++)
                *pcOut++ = acDigits[i];
        }
    }
    return static_cast<int32_t>(pcOut - pc);
}

// The invariant characters of EBCDIC, by their ASCII byte: what a number, a
// date or a time is written with. 0 marks a byte left as it is.
static constexpr std::array<unsigned char, 128> _ucoreEbcdicTable()
{
    std::array<unsigned char, 128> a{};
    a[' '] = 0x40;
    a['.'] = 0x4B;
    a['<'] = 0x4C;
    a['('] = 0x4D;
    a['+'] = 0x4E;
    a['&'] = 0x50;
    a['*'] = 0x5C;
    a[')'] = 0x5D;
    a[';'] = 0x5E;
    a['-'] = 0x60;
    a['/'] = 0x61;
    a[','] = 0x6B;
    a['%'] = 0x6C;
    a['_'] = 0x6D;
    a['>'] = 0x6E;
    a['?'] = 0x6F;
    a[':'] = 0x7A;
    a['\''] = 0x7D;
    a['='] = 0x7E;
    a['"'] = 0x7F;
    for (int i = 0; i < 10; i++)
        a['0' + i] = static_cast<unsigned char>(0xF0 + i);
    const char* pzcRows[] = {"ABCDEFGHI", "JKLMNOPQR", "STUVWXYZ"};
    const unsigned char aucFirst[] = {0xC1, 0xD1, 0xE2};
    for (int r = 0; r < 3; r++)
        for (int i = 0; pzcRows[r][i] != 0; i++) {
            a[static_cast<unsigned char>(pzcRows[r][i])] = static_cast<unsigned char>(aucFirst[r] + i);
            a[static_cast<unsigned char>(pzcRows[r][i] - 'A' + 'a')] =
                static_cast<unsigned char>(aucFirst[r] - 0x40 + i);
        }
    return a;
}
static constexpr std::array<unsigned char, 128> gaucEbcdic = _ucoreEbcdicTable();

// Every byte's EBCDIC text form, itself where it has none: the rewrite of
// each number and date of an EBCDIC record is one load a byte, no branch.
static constexpr std::array<unsigned char, 256> gaucEbcdicAll = [] {
    std::array<unsigned char, 256> a{};
    for (int i = 0; i < 256; i++)
        a[static_cast<size_t>(i)] = i < 0x80 && gaucEbcdic[static_cast<size_t>(i)] != 0
                                        ? gaucEbcdic[static_cast<size_t>(i)]
                                        : static_cast<unsigned char>(i);
    return a;
}();

// The digits of the record converters' integers are EBCDIC's too.
static_assert(gaucEbcdic['0'] == VRKUCORE_EBCDIC_ZERO && gaucEbcdic['-'] == VRKUCORE_EBCDIC_MINUS);

unsigned char* vrkucoreIntText(unsigned char* pc, int64_t v) noexcept
{
    return vrkucoreIntTextOf<'0', '-', 8>(pc, v);
}

unsigned char* vrkucorePackedDigits(const unsigned char* pcPacked, int p, int s, unsigned char ucPoint,
                                    unsigned char* pc, unsigned char ucZero) noexcept
{
    OASSERT(p >= 1 && p <= 31 && s >= 0 && s <= p);
    int nb = p / 2 + 1;
    // The packed bytes go to the vector through registers: a vector load of a
    // copy on the stack would wait for the copy's stores to retire.
    const __m128i x = nb <= 8 ? _mm_cvtsi64_si128(static_cast<long long>(vrkucoreLoadShort(pcPacked, nb)))
                              : _mm_set_epi64x(static_cast<long long>(vrkucoreLoadShort(pcPacked + 8, nb - 8)),
                                               static_cast<long long>(vrkucoreLoadShort(pcPacked, 8)));
    // Every nibble as a digit character in one step for the sixteen bytes:
    // each byte's high nibble, then its low one.
    const __m128i xMask = _mm_set1_epi8(0x0F), xZero = _mm_set1_epi8(static_cast<char>(ucZero));
    const __m128i xHigh = _mm_and_si128(_mm_srli_epi16(x, 4), xMask), xLow = _mm_and_si128(x, xMask);
    if (p <= 15) {
        // Up to fifteen digits: one store of them, and the text copied from
        // inside that store on both sides of the point, which the loads take
        // from the store queue without waiting.
        alignas(16) unsigned char acDigits[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(acDigits), _mm_or_si128(_mm_unpacklo_epi8(xHigh, xLow), xZero));
        const unsigned char* pcDigits = acDigits + (p % 2 == 0 ? 1 : 0);
        // Both sides hold fewer than 16 digits: the masks say so to the compiler.
        auto k = static_cast<size_t>(p - s) & 15;
        vrkucoreCopyShort(pc, pcDigits, k);
        pc[k] = ucPoint;
        vrkucoreCopyShort(pc + k + 1, pcDigits + k, static_cast<size_t>(s) & 15);
        return pc + p + 1;
    }
    // Room behind the digits for whole 32-byte moves from any digit.
    unsigned char acDigits[64];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(acDigits), _mm_or_si128(_mm_unpacklo_epi8(xHigh, xLow), xZero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(acDigits + 16), _mm_or_si128(_mm_unpackhi_epi8(xHigh, xLow), xZero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(acDigits + 32), xZero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(acDigits + 48), xZero);
    // An even precision leaves the first nibble as padding; the sign nibble
    // after the last digit is overwritten or left out.
    const unsigned char* pcDigits = acDigits + (p % 2 == 0 ? 1 : 0);
    unsigned char acText[64];
    int k = p - s;
    std::memcpy(acText, pcDigits, 32);
    acText[k] = ucPoint;
    std::memcpy(acText + k + 1, pcDigits + k, 32);
    vrkucoreCopyShort(pc, acText, static_cast<size_t>(p + 1));
    return pc + p + 1;
}

void vrkucoreEbcdicText(unsigned char* pc, int32_t n) noexcept
{
    for (int32_t i = 0; i < n; i++)
        pc[i] = gaucEbcdicAll[pc[i]];
}

const unsigned char* vrkucoreEbcdicTextTable(uint16_t usCcsid) noexcept
{
    using Table = std::array<unsigned char, 256>;
    static std::mutex mutex;
    // Never freed: descriptors of every unit point into it until the end.
    static auto* pmapTables = new (std::nothrow) std::map<uint16_t, std::optional<Table>>;
    std::lock_guard<std::mutex> lock(mutex);
    if (pmapTables == nullptr)
        return nullptr;
    auto it = pmapTables->find(usCcsid);
    if (it == pmapTables->end()) {
        std::optional<Table> table;
        UErrorCode status = U_ZERO_ERROR;
        UConverter* pconv = ocnvftOpenConverter(usCcsid, &status);
        if (U_SUCCESS(status) && pconv != nullptr) {
            Table a = gaucEbcdicAll;
            bool boApart = false;
            for (int i = 0x20; i < 0x7F; i++) {
                UChar u = static_cast<UChar>(i);
                char ac[8];
                UErrorCode st = U_ZERO_ERROR;
                ucnv_reset(pconv);
                int32_t n = ucnv_fromUChars(pconv, ac, sizeof ac, &u, 1, &st);
                if (U_SUCCESS(st) && n == 1 && static_cast<unsigned char>(ac[0]) != a[static_cast<size_t>(i)]) {
                    a[static_cast<size_t>(i)] = static_cast<unsigned char>(ac[0]);
                    boApart = true;
                }
            }
            if (boApart)
                table = a;
        }
        if (pconv != nullptr)
            ucnv_close(pconv);
        try {
            it = pmapTables->emplace(usCcsid, table).first;
        } catch (...) {
            return nullptr;
        }
    }
    return it->second.has_value() ? it->second->data() : nullptr;
}

static const int32_t aiMoisOffset[16] = {0, 306, 337, 0, 31, 61, 92, 122, 153, 184, 214, 245, 275, 306, 337, 9999};

static int32_t _ucoreDays(int32_t x)
{
    return 365 * x + x / 4 - x / 100 + x / 400;
}

static int32_t _ucoreQuantieme(int32_t iYear, int32_t iMonth, int32_t iDay)
{
    // A month from the data outside 1 to 12 would index past the table.
    if (iMonth < 1 || iMonth > 12)
        return 0;
    int32_t y = iMonth < 3 ? iYear - 1 : iYear;
    return _ucoreDays(y) + aiMoisOffset[iMonth] + iDay - _ucoreDays(iYear - 1) - 306;
}

static int32_t _ucoreBcd(uint32_t ulByte)
{
    return static_cast<int32_t>((ulByte >> 4 & 0x0F) * 10 + (ulByte & 0x0F));
}

int32_t vrkucoreGetQuantieme(uint32_t ulDate) noexcept
{
    int32_t iYear = _ucoreBcd(ulDate >> 24) * 100 + _ucoreBcd(ulDate >> 16 & 0xFF);
    return _ucoreQuantieme(iYear, _ucoreBcd(ulDate >> 8 & 0xFF), _ucoreBcd(ulDate & 0xFF));
}

int32_t vrkucoreGetQuantiemeDB2(const char* pzcDate) noexcept
{
    OASSERT(pzcDate != NULL);
    auto d = [pzcDate](int i) { return static_cast<int32_t>(pzcDate[i] - '0'); };
    int32_t iYear = d(0) * 1000 + d(1) * 100 + d(2) * 10 + d(3);
    return _ucoreQuantieme(iYear, d(5) * 10 + d(6), d(8) * 10 + d(9));
}

void vrkucoreCopyBE(void* pvTarget, const void* pvSource, int32_t n) noexcept
{
    if (n > 0)
        std::memcpy(pvTarget, pvSource, static_cast<size_t>(n));
}

// ---------------------------------------------------------------------------
// Module

uint32_t vrkucoreInitModule() noexcept
{
    if (gboInitialized)
        return 0;
    // A registry that cannot be made fails each conversion that asks it.
    (void)oconvertInitModule();
    gboInitialized = true;
    for (const vrkucoreFormat& format : gakUcoreFormats) {
        uint32_t iRc = oconvertRegisterTabConversion(format.ptabLine);
        if (iRc != 0) {
            // A half-filled registry would miss converters later: none is kept.
            vrkucoreDestroyModule();
            return orcNoMemory(iRc, "REGISTERING THE CONVERTERS");
        }
    }
    return 0;
}

void vrkucoreDestroyModule() noexcept
{
    if (gboInitialized) {
        gboInitialized = false;
        oconvertDestroyModule();
    }
}

uint32_t vrkucoreCsteExpr(orow* prowIn, orow* prowOut) noexcept
{
    const orowColDef* pcolIn = &prowIn->pcolDef[prowIn->iCurrentColumn];
    size_t ulLen = pcolIn->ulLength;
    uint32_t ulRc = 0;
    // A constant that does not fit is cut at the row's end, as a value is.
    auto ulRoom = static_cast<size_t>(std::max<ptrdiff_t>(prowOut->pcBufferEnd - prowOut->pcCurrent, 0));
    if (ulLen > ulRoom) {
        ulLen = ulRoom;
        ulRc = vrkucoreReport(static_cast<vrkucoreData*>(prowOut->pcolDef[prowOut->iCurrentColumn].pData),
                              VRKUCORE_E_VALUE);
    }
    // Usually the one byte of a line end: no library call for it.
    if (ulLen > 0)
        vrkucoreCopyShort(prowOut->pcCurrent, static_cast<const unsigned char*>(pcolIn->pValueDefault), ulLen);
    prowOut->pcCurrent += ulLen;
    prowIn->iCurrentColumn++;
    prowOut->iCurrentColumn++;
    return ulRc;
}

// ---------------------------------------------------------------------------
// Conversion descriptors in atoms: released and copied here for the task model.

static const vrkatomValueOps gucoreAtomOps = {
    [](void* pv) { vrkucoreDataDestroy(static_cast<vrkucoreData*>(pv)); },
    [](const void* pv) -> void* { return vrkucoreDataClone(static_cast<vrkucoreData*>(const_cast<void*>(pv))); },
    nullptr};

void vrkucoreRegisterSlots()
{
    vrkatomRegisterValueOps(VRKATOM_VALUE_UCORE, &gucoreAtomOps);
}
