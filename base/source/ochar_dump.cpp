// Diagnostic pictures of strings and byte areas: a header line with the sizes and
// the class, then hex lines of 16 bytes. They go to a stream, or as developer
// traces under the string module's words ("$CHAR", "$CHARD").
#include "ochar.h"
#include "ochar_int.h"
#include "omsgs.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

// Developer output of this file: raw text under a word, or a prefixed debug line
// under it. Callers ask first whether the word is selected, to skip formatting.
static bool _ocharTraceSelected(const char* pzcWord)
{
    return omsgsIsSelected(pzcWord);
}

static void _ocharTrace(const char* pzcWord, bool boDebugLine, const char* pzcFormat, ...)
    __attribute__((format(printf, 3, 4)));

static void _ocharTrace(const char* pzcWord, bool boDebugLine, const char* pzcFormat, ...)
{
    char acText[OMSGS_TEXT_SIZE];
    va_list args;
    va_start(args, pzcFormat);
    std::vsnprintf(acText, sizeof(acText), pzcFormat, args);
    va_end(args);
    if (boDebugLine) {
        // The word was found selected just before: post without a new look-up.
        omsgsWord word{pzcWord};
        omsgsState state{OMSGS_SELECTED};
        omsgsDebug3(&word, &state, "%s", acText);
    } else {
        omsgsTraceTo(pzcWord, "%s", acText);
    }
}

static const char _kzcTraceWord[] = "$CHAR";
static const char _kzcDebugWord[] = "$CHARD";

// Enough for an address of 64 bits, 16 cells and 16 characters.
static constexpr size_t _kszHexLine = 128;

// Formats one hex line of at most 16 bytes: the displayed address, the cells, three
// blanks per missing cell, then the bytes as text ('.' below 32 and above 127).
// Addresses print as "0x" and at least two hex digits, right-aligned in 8.
static void _charHexLine(char* pcLine, uintptr_t uipDisplayed, const unsigned char* puc, int n)
{
    char acAddress[24];
    std::snprintf(acAddress, sizeof(acAddress), "0x%02jx", static_cast<uintmax_t>(uipDisplayed));
    int iPos = std::snprintf(pcLine, _kszHexLine, "%8s : ", acAddress);
    for (int i = 0; i < 16; ++i) {
        if (i < n) {
            iPos += std::snprintf(pcLine + iPos, _kszHexLine - static_cast<size_t>(iPos), "%2.2X ", puc[i]);
        } else {
            std::memcpy(pcLine + iPos, "   ", 3);
            iPos += 3;
        }
    }
    for (int i = 0; i < n; ++i) {
        pcLine[iPos++] = (puc[i] < 32 || puc[i] > 127) ? '.' : static_cast<char>(puc[i]);
    }
    pcLine[iPos] = '\0';
}

// Hex lines as debug lines under a word, or to the stream.
static void _charDumpBuffer(const char* pzcSelector, FILE* pfile, const void* pvBytes, const void* pvDisplayed,
                            long lCount)
{
    if (pzcSelector != nullptr ? !_ocharTraceSelected(pzcSelector) : pfile == nullptr) {
        return;
    }
    const unsigned char* puc = static_cast<const unsigned char*>(pvBytes);
    uintptr_t uipDisplayed = reinterpret_cast<uintptr_t>(pvDisplayed);
    char acLine[_kszHexLine];
    for (long lDone = 0; lDone < lCount; lDone += 16, uipDisplayed += 16) {
        int n = lCount - lDone < 16 ? static_cast<int>(lCount - lDone) : 16;
        _charHexLine(acLine, uipDisplayed, puc + lDone, n);
        if (pzcSelector != nullptr) {
            _ocharTrace(pzcSelector, true, "%s\n", acLine);
        } else {
            std::fprintf(pfile, "%s\n", acLine);
        }
    }
}

// Hex lines as raw trace text under a word; without a displayed address they show
// offsets from 0.
static void _charPrintBufferServices(const char* pzcSelector, const void* pvBytes, const void* pvDisplayed, long lCount)
{
    if (pzcSelector == nullptr || !_ocharTraceSelected(pzcSelector)) {
        return;
    }
    const unsigned char* puc = static_cast<const unsigned char*>(pvBytes);
    uintptr_t uipDisplayed = reinterpret_cast<uintptr_t>(pvDisplayed);
    char acLine[_kszHexLine];
    for (long lDone = 0; lDone < lCount; lDone += 16, uipDisplayed += 16) {
        int n = lCount - lDone < 16 ? static_cast<int>(lCount - lDone) : 16;
        _charHexLine(acLine, uipDisplayed, puc + lDone, n);
        _ocharTrace(pzcSelector, false, "%s\n", acLine);
    }
}

// The header line of a string, newline included.
static void _charHeaderLine(const ochar* pochar, char* pcLine, size_t szLine)
{
    int iPos = std::snprintf(pcLine, 200, "OCHAR- CCSID:%x BU %i BT %i L %i - ", pochar->usCCSID, pochar->iSizeUsed,
                             pochar->iSizeBuffer, pochar->iLen);
    if (iPos < 0) {
        iPos = 0;
    } else if (iPos > 199) {
        iPos = 199;
    }
    const char* pzcClass = ocharIsSBCS(pochar)   ? "SBCS "
                           : ocharIsDBCS(pochar) ? "DBCS "
                           : ocharIsVBCS(pochar) ? "VBCS "
                           : ocharIsFBD(pochar)  ? "FBD "
                                                 : "???? ";
    std::snprintf(pcLine + iPos, szLine - static_cast<size_t>(iPos), "%s%s%s\n",
                  (pochar->usFlags & OCHAR_F_REAL_LENGTH) != 0 ? "Real " : "",
                  (pochar->usFlags & OCHAR_F_VARCHAR) != 0 ? "Varchar " : "", pzcClass);
}

static constexpr size_t _kszHeaderLine = 240;

void ocharPrintServices(const ochar* pochar, const char* pzcSelector, int iIndent)
{
    if (pzcSelector == nullptr || !_ocharTraceSelected(pzcSelector) || ocharIsNotValid(pochar) != 0) {
        return;
    }
    char acLine[_kszHeaderLine];
    _charHeaderLine(pochar, acLine, sizeof(acLine));
    _ocharTrace(pzcSelector, false, "%s", acLine);
    _charPrintBufferServices(pzcSelector, ocharGetBuffer(pochar), nullptr, pochar->iSizeUsed);
}

void ocharDump2(const char* pzcSelector, FILE* pfile, const ochar* pochar, int iIndent)
{
    if (ocharIsNotValid(pochar) != 0) {
        return;
    }
    if (pzcSelector != nullptr) {
        ocharPrintServices(pochar, pzcSelector, iIndent);
        return;
    }
    if (pfile == nullptr) {
        return;
    }
    char acLine[_kszHeaderLine];
    _charHeaderLine(pochar, acLine, sizeof(acLine));
    std::fprintf(pfile, "%*s%s", iIndent > 0 ? iIndent : 0, "", acLine);
    _charDumpBuffer(nullptr, pfile, ocharGetBuffer(pochar), nullptr, pochar->iSizeUsed);
}

void ocharDump(const ochar* pochar, FILE* pfile, int iIndent)
{
    if (pfile != nullptr) {
        ocharDump2(nullptr, pfile, pochar, iIndent);
    } else {
        ocharPrintServices(pochar, _kzcDebugWord, iIndent);
    }
}

void ocharTrace(const ochar* pochar, int iIndent)
{
    ocharPrintServices(pochar, _kzcTraceWord, iIndent);
}

void ocharDumpBuffer(const void* pvBytes, FILE* pfile, const void* pvDisplayed, long lCount)
{
    if (pfile != nullptr) {
        _charDumpBuffer(nullptr, pfile, pvBytes, pvDisplayed, lCount);
        return;
    }
    if (_ocharTraceSelected(_kzcDebugWord)) {
        _ocharTrace(_kzcDebugWord, true, "Dump buffer of size %ld\n", lCount);
        _charPrintBufferServices(_kzcDebugWord, pvBytes, pvDisplayed, lCount);
    }
}

void ocharTraceBuffer(const void* pvBytes, FILE* pfile, const void* pvDisplayed, long lCount)
{
    if (pfile != nullptr) {
        _charDumpBuffer(nullptr, pfile, pvBytes, pvDisplayed, lCount);
        return;
    }
    _charPrintBufferServices(_kzcTraceWord, pvBytes, pvDisplayed, lCount);
}
