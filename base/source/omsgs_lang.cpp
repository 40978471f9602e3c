// Translated message texts: an ICU resource bundle keyed by the message's
// eight-character identifier replaces the English format, converted from
// UTF-16 into the print output's CCSID by the code-page service. Also the
// formatting of a message into a caller's buffer in a chosen CCSID.
#include "omsgs.h"
#include "omsgs_int.h"

#include "ochar.h"
#include "ocnvft.h"

#include <unicode/ures.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

UResourceBundle* gures_messages = nullptr;
uint16_t gccsidSysprint = 0;

static constexpr size_t MSGS_KEY_SIZE = 8;
static constexpr uint16_t MSGS_CCSID_UTF8 = 1208;

// The bundle is read by every issuing thread and closed by the first failing
// one. The library build takes no lock.
static void _msgsLockBundle()
{
#ifndef ZAL_LIBZALNET
    pthread_mutex_lock(&gmutexFMTEDO);
#endif
}

static void _msgsUnlockBundle()
{
#ifndef ZAL_LIBZALNET
    pthread_mutex_unlock(&gmutexFMTEDO);
#endif
}

static void _msgsCloseBundle()
{
    if (gures_messages != nullptr)
        ures_close(gures_messages);
    gures_messages = nullptr;
}

void omsgsInitLanguage(const char* pzcBundlePath, const char* pzcLocale) noexcept
{
    _msgsLockBundle();
    _msgsCloseBundle();
    if (pzcBundlePath != nullptr && pzcLocale != nullptr) {
        UErrorCode status = U_ZERO_ERROR;
        UResourceBundle* pres = ures_open(pzcBundlePath, pzcLocale, &status);
        if (U_SUCCESS(status))
            gures_messages = pres;
        else if (pres != nullptr)
            ures_close(pres);
    }
    _msgsUnlockBundle();
}

// The print output's CCSID, decided once from the code-page service: its
// external mixed CCSID, else its external single-byte one. 0 while there is
// no service or it has no external CCSID.
static uint16_t _msgsSysprintCcsid()
{
    if (gccsidSysprint == 0 && gpcnvft != nullptr && gpcnvft->ccsidExternSbcs != 0)
        gccsidSysprint = gpcnvft->ccsidExternMixed != 0 ? gpcnvft->ccsidExternMixed : gpcnvft->ccsidExternSbcs;
    return gccsidSysprint;
}

// The translation of a format as big-endian UTF-16 (CCSID 1200), or empty when
// the bundle has none.
static std::vector<unsigned char> _msgsLookUp(const char* pzcFormat)
{
    std::vector<unsigned char> aucText;
    char acKey[MSGS_KEY_SIZE + 1] = {};
    std::memcpy(acKey, pzcFormat, strnlen(pzcFormat, MSGS_KEY_SIZE));
    _msgsLockBundle();
    if (gures_messages != nullptr) {
        UErrorCode status = U_ZERO_ERROR;
        int32_t iLen = 0;
        const UChar* puText = ures_getStringByKey(gures_messages, acKey, &iLen, &status);
        if (U_SUCCESS(status) && puText != nullptr && iLen > 0) {
            aucText.resize(static_cast<size_t>(iLen) * 2);
            for (int32_t i = 0; i < iLen; i++) {
                aucText[2 * i] = static_cast<unsigned char>(puText[i] >> 8);
                aucText[2 * i + 1] = static_cast<unsigned char>(puText[i] & 0xFF);
            }
        }
    }
    _msgsUnlockBundle();
    return aucText;
}

// Converts bytes of one CCSID into another; a new NUL-terminated text of
// *pulLen bytes, or none when the conversion fails.
static char* _msgsConvert(const void* pvText, size_t ulLen, uint16_t usFrom, uint16_t usTo, size_t* pulLen)
{
    if (ulLen > static_cast<size_t>(INT32_MAX / 4))
        return nullptr;
    ochar ocharText;
    if (ocharInitFromFixed(&ocharText, pvText, static_cast<int>(ulLen), usFrom) != 0)
        return nullptr;
    char* pcResult = nullptr;
    if (ocharConvert(&ocharText, usTo) == 0) {
        size_t ulOut = static_cast<size_t>(std::max(ocharText.iSizeUsed, 0));
        pcResult = static_cast<char*>(std::malloc(ulOut + 1));
        if (pcResult != nullptr) {
            std::memcpy(pcResult, ocharGetBuffer(&ocharText), ulOut);
            pcResult[ulOut] = '\0';
            *pulLen = ulOut;
        }
    }
    ocharDelete(&ocharText);
    return pcResult;
}

const char* _msgsTranslate(const char* pzcFormat, char** ppcTranslated, bool boCloseOnFailure) noexcept
{
    *ppcTranslated = nullptr;
    if (pzcFormat == nullptr || gures_messages == nullptr)
        return pzcFormat;
    std::vector<unsigned char> aucText = _msgsLookUp(pzcFormat);
    if (aucText.empty())
        return pzcFormat;
    // Converted outside the lock: a failing conversion issues a message itself.
    size_t ulLen = 0;
    uint16_t usCcsid = _msgsSysprintCcsid();
    char* pcText =
        usCcsid != 0 ? _msgsConvert(aucText.data(), aucText.size(), OCNVFT_CCSID_UTF16, usCcsid, &ulLen) : nullptr;
    if (pcText == nullptr) {
        if (boCloseOnFailure) {
            _msgsLockBundle();
            _msgsCloseBundle();
            _msgsUnlockBundle();
        }
        return pzcFormat;
    }
    *ppcTranslated = pcText;
    return pcText;
}

// Cuts a text of a CCSID to at most ulMax bytes without splitting a character
// of UTF-8 or of a double-byte CCSID.
static size_t _msgsCutLength(const char* pcText, size_t ulLen, size_t ulMax, uint16_t usCcsid)
{
    if (ulLen <= ulMax)
        return ulLen;
    size_t ulCut = ulMax;
    if (usCcsid == MSGS_CCSID_UTF8) {
        while (ulCut > 0 && (static_cast<unsigned char>(pcText[ulCut]) & 0xC0) == 0x80)
            ulCut--;
    } else if ((ocharGetFlagCcsid(usCcsid) & OCHAR_F_DBCS) != 0) {
        ulCut &= ~size_t(1);
    }
    return ulCut;
}

char* omsgsToString(char* pcBuffer, size_t ulSize, uint16_t usCCSID, const char* pzcFormat, ...) noexcept
{
    if (pcBuffer == nullptr || ulSize == 0)
        return pcBuffer;
    pcBuffer[0] = '\0';
    if (pzcFormat == nullptr)
        return pcBuffer;
    char* pcTranslated;
    const char* pzcUsed = _msgsTranslate(pzcFormat, &pcTranslated, false);
    va_list args;
    va_start(args, pzcFormat);
    int iLen = std::vsnprintf(pcBuffer, ulSize, pzcUsed, args);
    va_end(args);
    std::free(pcTranslated);
    if (iLen < 0) {
        pcBuffer[0] = '\0';
        return pcBuffer;
    }
    size_t ulLen = std::min(static_cast<size_t>(iLen), ulSize - 1);
    uint16_t usFrom = _msgsSysprintCcsid();
    if (usCCSID == 0 || usFrom == 0 || usFrom == usCCSID)
        return pcBuffer;
    size_t ulOut = 0;
    char* pcOut = _msgsConvert(pcBuffer, ulLen, usFrom, usCCSID, &ulOut);
    if (pcOut == nullptr)
        return pcBuffer;
    ulOut = _msgsCutLength(pcOut, ulOut, ulSize - 1, usCCSID);
    std::memcpy(pcBuffer, pcOut, ulOut);
    pcBuffer[ulOut] = '\0';
    std::free(pcOut);
    return pcBuffer;
}
