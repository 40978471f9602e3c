// Code-page conversions of the evaluator. Each context converts with ICU
// converters of its own, opened at the first conversion of a pair of CCSIDs
// (copied from a conversion node's record or from the code-page service's)
// and kept until the context goes: ICU converters keep state, so no two unload
// units may share one, and a row then costs no allocation. Texts pass through
// UTF-16; CCSID 1200 is big-endian UTF-16 and needs no converter.
#include "vrkeval_int.h"

#include "ochar.h"
#include "ocnvft.h"
#include "ofail.h"

#include <unicode/ucnv.h>

#include <new>

namespace {

// A text of a big block gives at most one UTF-16 unit a byte.
constexpr int32_t kPIVOT_UNITS = VRKEVAL_BIG_TEXT;

bool _isCopyOnly(uint16_t usFrom, uint16_t usTo)
{
    auto isRaw = [](uint16_t us) { return us == 0 || us == OCNVFT_CCSID_BINARY || us == OCNVFT_CCSID_NONE; };
    return usFrom == usTo || isRaw(usFrom) || isRaw(usTo);
}

[[nodiscard]] int32_t _copy(const unsigned char* pcSource, int32_t iSourceBytes, unsigned char* pcTarget, int32_t iRoom,
                            int32_t* piBytes)
{
    if (iSourceBytes > iRoom)
        return VRKEVAL_RC_RANGE;
    std::memcpy(pcTarget, pcSource, static_cast<size_t>(iSourceBytes));
    *piBytes = iSourceBytes;
    return 0;
}

// The context's entry of a pair, made at its first use. Memory that fails the
// look-up or the copy of the record fails this row only: nothing is kept, and
// a later row tries again.
const vrkevalConverter* _entry(vrkeval* peval, const pcnvftConverter* pconverterGiven, uint16_t usFrom, uint16_t usTo,
                               int32_t* piRc)
{
    uint32_t ulKey = static_cast<uint32_t>(usFrom) << 16 | usTo;
    for (const vrkevalConverter& entry : peval->aconverter)
        if (entry.ulKey == ulKey)
            return &entry;

    auto* pconverterSource = const_cast<pcnvftConverter*>(pconverterGiven);
    int32_t iRc = 0;
    if (pconverterSource == nullptr) {
        if (gpcnvft == nullptr) {
            *piRc = OCNVFT_E_NOT_FOUND;
            return nullptr;
        }
        // The service takes its cache's lock; its record is only copied here.
        iRc = ocnvftGetConverter(&pconverterSource, gpcnvft, usFrom, usTo);
        if (iRc == OCHAR_RC_NO_MEMORY) {
            *piRc = static_cast<int32_t>(orcNoMemory(VRKEVAL_RC_NO_MEMORY, "OPENING A CONVERTER"));
            return nullptr;
        }
    }
    pcnvftConverter* pconverter = nullptr;
    if (pconverterSource != nullptr) {
        switch (pconverterSource->ulConverterType) {
        case OCNVFT_TYPE_ICU:
            // The record opened its converters: a copy fails for want of memory only.
            pconverter = ocnvftCloneConverter(pconverterSource);
            if (pconverter == nullptr) {
                *piRc = static_cast<int32_t>(orcNoMemory(VRKEVAL_RC_NO_MEMORY, "OPENING A CONVERTER"));
                return nullptr;
            }
            break;
        case OCNVFT_TYPE_NOT_NEEDED: break;
        default: iRc = OCNVFT_E_NOT_FOUND; break;
        }
    }

    vrkevalConverter* pentry = nullptr;
    for (vrkevalConverter& entry : peval->aconverter)
        if (entry.ulKey == 0) {
            pentry = &entry;
            break;
        }
    if (pentry == nullptr) {
        // More pairs than entries in one tree: the oldest entry makes room.
        pentry = &peval->aconverter[peval->iConverterNext];
        peval->iConverterNext = (peval->iConverterNext + 1) % VRKEVAL_CONVERTERS;
        ocnvftDestroyConverter(pentry->pconverter);
    }
    *pentry = {ulKey, pconverter, iRc};
    return pentry;
}

} // namespace

// Not inlined into a caller with a small target: the optimiser cannot tell that
// the room test bounds the UTF-16 output, and would warn of an overflow.
[[gnu::noinline]] int32_t _vrkevalConvert(vrkeval* peval, const pcnvftConverter* pconverterGiven, uint16_t usFrom,
                                          uint16_t usTo, const unsigned char* pcSource, int32_t iSourceBytes,
                                          unsigned char* pcTarget, int32_t iRoom, int32_t* piBytes)
{
    *piBytes = 0;
    if (iSourceBytes < 0)
        iSourceBytes = 0;
    if (_isCopyOnly(usFrom, usTo))
        return _copy(pcSource, iSourceBytes, pcTarget, iRoom, piBytes);
    int32_t iRc = 0;
    const vrkevalConverter* pentry = _entry(peval, pconverterGiven, usFrom, usTo, &iRc);
    if (pentry == nullptr)
        return iRc;
    if (pentry->iRc != 0)
        return pentry->iRc;
    if (pentry->pconverter == nullptr)
        return _copy(pcSource, iSourceBytes, pcTarget, iRoom, piBytes);
    if (iSourceBytes > kPIVOT_UNITS * 2)
        return VRKEVAL_RC_RANGE;
    if (peval->pusPivot == nullptr) {
        peval->pusPivot = new (std::nothrow) char16_t[kPIVOT_UNITS];
        if (peval->pusPivot == nullptr)
            return static_cast<int32_t>(orcNoMemory(VRKEVAL_RC_NO_MEMORY, "CONVERTING A TEXT"));
    }
    UChar* puPivot = peval->pusPivot;
    const pcnvftConverter* pconverter = pentry->pconverter;

    int32_t iUnits;
    UErrorCode status = U_ZERO_ERROR;
    if (pconverter->pconvSrcToU == nullptr) {
        // Big-endian UTF-16 source.
        if (iSourceBytes % 2 != 0)
            return OCNVFT_E_ICU;
        iUnits = iSourceBytes / 2;
        for (int32_t i = 0; i < iUnits; i++)
            puPivot[i] = static_cast<UChar>(pcSource[2 * i] << 8 | pcSource[2 * i + 1]);
    } else {
        iUnits = ucnv_toUChars(pconverter->pconvSrcToU, puPivot, kPIVOT_UNITS, reinterpret_cast<const char*>(pcSource),
                               iSourceBytes, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR)
            return VRKEVAL_RC_RANGE;
        if (U_FAILURE(status))
            return OCNVFT_E_ICU;
    }

    if (pconverter->pconvUToTgt == nullptr) {
        if (iUnits > iRoom / 2)
            return VRKEVAL_RC_RANGE;
        for (int32_t i = 0; i < iUnits; i++) {
            pcTarget[2 * i] = static_cast<unsigned char>(puPivot[i] >> 8);
            pcTarget[2 * i + 1] = static_cast<unsigned char>(puPivot[i]);
        }
        *piBytes = 2 * iUnits;
        return 0;
    }
    int32_t iBytes =
        ucnv_fromUChars(pconverter->pconvUToTgt, reinterpret_cast<char*>(pcTarget), iRoom, puPivot, iUnits, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR)
        return VRKEVAL_RC_RANGE;
    if (U_FAILURE(status))
        return OCNVFT_E_ICU;
    *piBytes = iBytes;
    return 0;
}

void _vrkevalCloseConverters(vrkeval* peval)
{
    for (vrkevalConverter& entry : peval->aconverter) {
        ocnvftDestroyConverter(entry.pconverter);
        entry = {};
    }
    delete[] peval->pusPivot;
    peval->pusPivot = nullptr;
}

// ---------------------------------------------------------------------------

uint16_t _vrkevalDbCcsid()
{
    return gpcnvft != nullptr ? gpcnvft->ccsidDbMixed : 0;
}

uint16_t _vrkevalDbGraphicCcsid()
{
    uint16_t us = gpcnvft != nullptr ? gpcnvft->ccsidDbDbcs : 0;
    return us == 0 || us == 1202 ? OCNVFT_CCSID_UTF16 : us;
}

uint16_t _vrkevalAsciiCcsid()
{
    uint16_t us = gpcnvft != nullptr ? gpcnvft->ccsidAsciiSbcs : 0;
    return us != 0 ? us : 850;
}

uint16_t _vrkevalGraphicBlank(vrkeval* peval, const VRKNODE* pnode)
{
    if (pnode->usPadChar != 0)
        return pnode->usPadChar;
    // U+3000, or U+0020 in a UTF-8 database, in the node's graphic code page.
    bool boUtf8 = _vrkevalDbCcsid() == 1208;
    const unsigned char aucBlank[2] = {static_cast<unsigned char>(boUtf8 ? 0x00 : 0x30),
                                       static_cast<unsigned char>(boUtf8 ? 0x20 : 0x00)};
    uint16_t usTarget = pnode->usCcsid != 0 ? pnode->usCcsid : _vrkevalDbGraphicCcsid();
    unsigned char aucOut[8];
    int32_t iBytes = 0;
    int32_t iRc =
        _vrkevalConvert(peval, nullptr, OCNVFT_CCSID_UTF16, usTarget, aucBlank, 2, aucOut, sizeof aucOut, &iBytes);
    // A blank that memory leaves unconverted would pad with another code page's.
    if (iRc == VRKEVAL_RC_NO_MEMORY)
        _vrkevalRestoreStartContext(peval, iRc);
    if (iRc == 0 && iBytes == 2)
        return static_cast<uint16_t>(aucOut[0] << 8 | aucOut[1]);
    return static_cast<uint16_t>(aucBlank[0] << 8 | aucBlank[1]);
}
