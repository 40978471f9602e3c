// Language, locale tables and code pages of the run, and the trace and debug
// selection files. Numbers stay formatted the "C" way whatever the locale:
// only code pages and message texts follow the language.
#include "vrk3config.h"
#include "vrk3config_int.h"

#include "ochar.h"
#include "ocnvft.h"
#include "odict.h"
#include "ofail.h"
#include "olex.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "ostream.h"
#include "ostrdict.h"
#include "vrk3tools.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unicode/ucnv.h>
#include <unistd.h>

static constexpr uint32_t CONFIG_PLATFORM = 16;

// Builds one user table from a section of the open locale file; a missing or
// empty section leaves the built-in table alone.
[[nodiscard]] static uint32_t _configLoadSectionTable(FILE* pfile, const char* pzcSection,
                                                      int32_t (*procBuild)(ostrdict*, const char*), const char* pzcFile)
{
    uint32_t ulRc = 0;
    ostrdict* pstrdict = _configReadSection(pfile, pzcSection, &ulRc);
    if (pstrdict == nullptr)
        return ulRc == CONFIG_RC_NO_SECTION ? 0 : ulRc;
    ulRc = static_cast<uint32_t>(procBuild(pstrdict, pzcFile));
    ostrdictDestroy(pstrdict);
    return ulRc;
}

FILE* _configOpenLocaleFile(const char* pzcTop)
{
    uint32_t ulRc = 0;
    char* pzcName = _configGetFileName(pzcTop, "db2zal.locale", &ulRc);
    if (pzcName == nullptr)
        return nullptr;
    FILE* pfile = toolsOpenBFile(pzcName, &ulRc, 0);
    std::free(pzcName);
    return pfile;
}

// Graphic values are written in a double-byte code page: a single-byte or
// mixed one would write them short, so a locale file that gives one as such
// ends the start-up before anything is written.
[[nodiscard]] static uint32_t _configCheckDbcs(uint16_t usCcsid, const char* pzcKey, const char* pzcSection)
{
    if ((ocharGetFlagCcsid(usCcsid) & OCHAR_F_CLASS) == OCHAR_F_DBCS)
        return 0;
    return orcFail(CONFIG_RC_NOT_DBCS, vrku505e, static_cast<int>(usCcsid), pzcKey, pzcSection, "db2zal.locale");
}

// Character texts are converted to the first two CCSIDs of a triple, to the
// single-byte part of a mixed one and to a locale's CCSID: one of another
// class (or, for a locale, an EBCDIC one) would turn every value into
// substitutes, or fail the run late with a message that names neither the
// line nor the file, so the start-up ends here. A CCSID of no class is taken
// when a converter serves it, as the control step takes it.
[[nodiscard]] static uint32_t _configCheckCharacters(const char* pzcFile, const char* pzcSection, const char* pzcKey,
                                                     const char* pzcValue, uint16_t usCcsid, const char* pzcWhich,
                                                     bool boLocale)
{
    unsigned int uiFlags = ocharGetFlagCcsid(usCcsid);
    const char* pzcWhat = nullptr;
    switch (uiFlags & OCHAR_F_CLASS) {
    case OCHAR_F_SBCS:
    case OCHAR_F_VBCS:
        if (boLocale && (uiFlags & OCHAR_F_EBCDIC) != 0)
            pzcWhat = "an EBCDIC code page";
        break;
    case OCHAR_F_DBCS: pzcWhat = "a double-byte code page"; break;
    case OCHAR_F_FBD: pzcWhat = "bit data"; break;
    default: {
        UErrorCode status = U_ZERO_ERROR;
        UConverter* pconv = ocnvftOpenConverter(usCcsid, &status);
        if (pconv != nullptr)
            ucnv_close(pconv);
        if (status == U_MEMORY_ALLOCATION_ERROR)
            return orcNoMemory(CONFIG_RC_MEMORY, "READING THE LOCALE FILE");
        if (U_FAILURE(status))
            pzcWhat = "no code page this program knows";
        break;
    }
    }
    if (pzcWhat == nullptr)
        return 0;
    char acWhy[512];
    std::snprintf(acWhy, sizeof acWhy, "[%s] %s = %.200s: CCSID %d%s is %s; %s belongs there", pzcSection, pzcKey,
                  pzcValue, static_cast<int>(usCcsid), pzcWhich, pzcWhat,
                  boLocale ? "an ASCII-based single-byte or mixed code page such as 819 or 1208"
                           : "a single-byte or mixed code page such as 37, 819 or 1208");
    return orcFail(CONFIG_RC_NOT_CHARACTERS, vrku347e, "read", pzcFile, acWhy);
}

// The leading decimal digits of a text as a CCSID; 0 when they are none or
// do not fit 16 bits, as the tables read them.
static uint16_t _configLeadingCcsid(const char* pzc)
{
    errno = 0;
    unsigned long ul = pzc != nullptr ? std::strtoul(pzc, nullptr, 10) : 0;
    return errno == 0 && ul <= 0xFFFF ? static_cast<uint16_t>(ul) : 0;
}

// Checks each key line of a section, up to the first that fails.
[[nodiscard]] static uint32_t _configCheckRows(ostrdict* pstrdict, const char* pzcFile,
                                               uint32_t (*procCheck)(const char*, const char*, const char*))
{
    odictCursor cursor;
    uintptr_t ulKey, ulValue;
    uint32_t ulRc = 0;
    for (odictCursorInit(&cursor, pstrdict->pdict); ulRc == 0 && odictCursorGet(&cursor, &ulKey, &ulValue);
         odictCursorNext(&cursor)) {
        const auto* pchar = reinterpret_cast<const ochar*>(ulValue);
        ulRc = procCheck(pzcFile, reinterpret_cast<const char*>(ulKey), pchar != nullptr ? ocharGetBuffer(pchar) : "");
    }
    odictCursorDestroy(&cursor);
    return ulRc;
}

// [mixeddecomp] "mixed = sbcs[,dbcs]": the single-byte part must be one, and
// a double-byte part that is given must be one (without it the double bytes
// are UTF-16). Keys and parts that are no number are the table's to skip.
[[nodiscard]] static uint32_t _configCheckDecompRow(const char* pzcFile, const char* pzcKey, const char* pzcValue)
{
    if (std::strtol(pzcKey, nullptr, 10) == 0)
        return 0;
    if (uint16_t usSbcs = _configLeadingCcsid(pzcValue); usSbcs != 0)
        if (uint32_t ulRc = _configCheckCharacters(pzcFile, "mixeddecomp", pzcKey, pzcValue, usSbcs,
                                                   ", its single-byte part,", false);
            ulRc != 0)
            return ulRc;
    const char* pcComma = std::strchr(pzcValue, ',');
    long lDbcs = pcComma != nullptr ? std::strtol(pcComma + 1, nullptr, 10) : 0;
    return lDbcs > 0 && lDbcs <= 0xFFFF ? _configCheckDbcs(static_cast<uint16_t>(lDbcs), pzcKey, "mixeddecomp") : 0;
}

[[nodiscard]] static int32_t _configBuildMixedDecomp(ostrdict* pstrdict, const char* pzcFile)
{
    uint32_t ulRc = _configCheckRows(pstrdict, pzcFile, _configCheckDecompRow);
    return ulRc != 0 ? static_cast<int32_t>(ulRc) : ocnvftInitMixedDecompFinder(pstrdict);
}

[[nodiscard]] static int32_t _configBuildCodesets(ostrdict* pstrdict, const char*)
{
    return ocnvftInitCodesetFinder(pstrdict);
}

// [locales] "name = CCSID": the texts of a locale are read and written in its
// CCSID, so it must be a number and a code page of ASCII-based characters.
[[nodiscard]] static uint32_t _configCheckLocaleRow(const char* pzcFile, const char* pzcKey, const char* pzcValue)
{
    uint16_t usCcsid = _configLeadingCcsid(pzcValue);
    if (usCcsid != 0)
        return _configCheckCharacters(pzcFile, "locales", pzcKey, pzcValue, usCcsid, "", true);
    char acWhy[512];
    std::snprintf(acWhy, sizeof acWhy, "[locales] %.200s = %.200s: no CCSID, a number such as 1208 belongs there",
                  pzcKey, pzcValue);
    return orcFail(static_cast<uint32_t>(OCNVFT_E_CREATE), vrku347e, "read", pzcFile, acWhy);
}

[[nodiscard]] static int32_t _configBuildLocales(ostrdict* pstrdict, const char* pzcFile)
{
    uint32_t ulRc = _configCheckRows(pstrdict, pzcFile, _configCheckLocaleRow);
    return ulRc != 0 ? static_cast<int32_t>(ulRc) : ocnvftInitUserLocaleFinder(pstrdict);
}

uint32_t _configLoadLocaleTables(FILE* pfile, const char* pzcFile)
{
    // The sections are looked for once: one that the file lacks is not
    // searched for through the whole file.
    static const char* const apzcSection[] = {"mixeddecomp", "backupcodeset", "locales"};
    static int32_t (*const aprocBuild[])(ostrdict*, const char*) = {_configBuildMixedDecomp, _configBuildCodesets,
                                                                    _configBuildLocales};
    bool aboFound[3];
    uint32_t ulRc = _configFindSections(pfile, apzcSection, aboFound, 3);
    for (size_t ul = 0; ul < 3 && ulRc == 0; ul++)
        if (aboFound[ul])
            ulRc = _configLoadSectionTable(pfile, apzcSection[ul], aprocBuild[ul], pzcFile);
    return ulRc;
}

// Reads a decimal CCSID at the text; false when it does not fit 16 bits.
static bool _configReadCcsid(const char* pzc, uint16_t* pusCcsid)
{
    errno = 0;
    unsigned long ul = std::strtoul(pzc, nullptr, 10);
    if (errno != 0 || ul > 0xFFFF)
        return false;
    *pusCcsid = static_cast<uint16_t>(ul);
    return true;
}

// A triple "sbcs,mixed,dbcs": taken only with both commas and a non-zero
// first or second number. A number that is no CCSID is reported, not cut;
// graphic values are written in the third.
[[nodiscard]] static uint32_t _configSchemeTriple(const ochar* pchar, const char* pzcFile, const char* pzcKey,
                                                  uint16_t* pusSbcs, uint16_t* pusMixed, uint16_t* pusDbcs)
{
    const char* pzc = ocharGetBuffer(pchar);
    const char* pcFirstComma = std::strchr(pzc, ',');
    const char* pcSecondComma = pcFirstComma != nullptr ? std::strchr(pcFirstComma + 1, ',') : nullptr;
    if (pcSecondComma == nullptr)
        return 0;
    uint16_t aus[3];
    if (!_configReadCcsid(pzc, &aus[0]) || !_configReadCcsid(pcFirstComma + 1, &aus[1]) ||
        !_configReadCcsid(pcSecondComma + 1, &aus[2])) {
        omsgsFMTEDO(vrku432e);
        return 0;
    }
    if (aus[0] == 0 && aus[1] == 0)
        return 0;
    // A 0 beside a CCSID given leaves that place to the other.
    static const char* const apzcWhich[] = {", the first of the three,", ", the second of the three,"};
    for (int i = 0; i < 2; i++)
        if (aus[i] != 0)
            if (uint32_t ulRc = _configCheckCharacters(pzcFile, "scheme", pzcKey, pzc, aus[i], apzcWhich[i], false);
                ulRc != 0)
                return ulRc;
    if (uint32_t ulRc = _configCheckDbcs(aus[2], pzcKey, "scheme"); ulRc != 0)
        return ulRc;
    *pusSbcs = aus[0];
    *pusMixed = aus[1];
    *pusDbcs = aus[2];
    return 0;
}

uint32_t _configLoadScheme(FILE* pfile, const char* pzcFile, uint16_t* pusAsciiSbcs, uint16_t* pusAsciiMixed,
                           uint16_t* pusAsciiDbcs, uint16_t* pusEbcdicSbcs, uint16_t* pusEbcdicMixed,
                           uint16_t* pusEbcdicDbcs)
{
    uint32_t ulRc = 0;
    uint32_t ulResult = 0;
    ochar* pchar = _configReadVariable(pfile, "scheme", "ascii", 0, &ulRc);
    if (pchar != nullptr) {
        ulResult = _configSchemeTriple(pchar, pzcFile, "ascii", pusAsciiSbcs, pusAsciiMixed, pusAsciiDbcs);
        ocharDestroy(pchar);
    }
    // A file without the section is not searched through for it twice.
    pchar = ulRc == CONFIG_RC_NO_SECTION ? nullptr : _configReadVariable(pfile, "scheme", "ebcdic", 0, &ulRc);
    if (pchar != nullptr) {
        uint32_t ulEbcdic = _configSchemeTriple(pchar, pzcFile, "ebcdic", pusEbcdicSbcs, pusEbcdicMixed, pusEbcdicDbcs);
        ulResult = ulResult != 0 ? ulResult : ulEbcdic;
        ocharDestroy(pchar);
    }
    return ulResult;
}

uint32_t configSetLanguage(const char* pzcTop, const char** ppzcLocale, char** ppzcBundlePath)
{
    size_t ulSize = std::strlen(pzcTop) + sizeof("/msg/db2zal");
    char* pzcBundle = static_cast<char*>(std::malloc(ulSize));
    if (pzcBundle == nullptr)
        return orcNoMemory(CONFIG_RC_MEMORY, "SETTING THE LANGUAGE");
    std::snprintf(pzcBundle, ulSize, "%s%c%s%c%s", pzcTop, '/', "msg", '/', "db2zal");
    *ppzcBundlePath = pzcBundle;

    // One reading of the locale file serves its tables and its scheme; its
    // messages name it with its path.
    char acLocaleFile[4096];
    std::snprintf(acLocaleFile, sizeof acLocaleFile, "%s/cfg/db2zal.locale", pzcTop);
    std::unique_ptr<FILE, int (*)(FILE*)> file(_configOpenLocaleFile(pzcTop), [](FILE* p) { return std::fclose(p); });
    uint32_t ulRc = file ? _configLoadLocaleTables(file.get(), acLocaleFile) : 0;
    if (ulRc != 0) {
        std::free(*ppzcBundlePath);
        *ppzcBundlePath = nullptr;
        return ulRc;
    }

    const char* pzcLocale = std::getenv("LANG");
    *ppzcLocale = pzcLocale;
    if (pzcLocale != nullptr)
        std::setlocale(LC_ALL, pzcLocale);
    uint16_t usMixed = 0;
    uint16_t usDbcs = 0;
    // A locale the table lacks leaves usMixed 0, handled below.
    (void)ocnvftGetCCSIDFromLocale(pzcLocale, CONFIG_PLATFORM, &usMixed, &usDbcs);
    std::setlocale(LC_NUMERIC, "C");
    if (usMixed == 0) {
        // The file to edit is named with its path; one that is not there is
        // said to be missing first.
        if (access(acLocaleFile, F_OK) != 0)
            omsgsFMTEDO(vrku347e, "fopen", acLocaleFile, toolsGetError(errno));
        omsgsFMTEDO(vrku417e, pzcLocale != nullptr ? pzcLocale : "", acLocaleFile);
        std::free(*ppzcBundlePath);
        *ppzcBundlePath = nullptr;
        *ppzcLocale = nullptr;
        return CONFIG_RC_NO_CODEPAGE;
    }

    uint16_t usSbcsPart = usMixed; // a CCSID that cannot be split stands for itself
    uint16_t usDbcsPart = 0;
    (void)ocnvftDecomposeMixed(usMixed, &usSbcsPart, &usDbcsPart);
    if (usDbcs == 0)
        usDbcs = usDbcsPart;
    if (usDbcs == 0)
        usDbcs = 1200;
    else
        usDbcs = ocnvftSubstExternal(usDbcs);

    uint16_t usAsciiSbcs = usSbcsPart, usAsciiMixed = usMixed, usAsciiDbcs = usDbcs;
    uint16_t usEbcdicSbcs = 37, usEbcdicMixed = 37, usEbcdicDbcs = 1200;
    if (file)
        ulRc = _configLoadScheme(file.get(), acLocaleFile, &usAsciiSbcs, &usAsciiMixed, &usAsciiDbcs, &usEbcdicSbcs,
                                 &usEbcdicMixed, &usEbcdicDbcs);
    if (ulRc != 0) {
        std::free(*ppzcBundlePath);
        *ppzcBundlePath = nullptr;
        return ulRc;
    }
    ulRc = ocnvftCreateGlobal(nullptr, 'A', 0x80, usEbcdicSbcs, usEbcdicMixed, usEbcdicDbcs, usAsciiSbcs, usAsciiMixed,
                              usAsciiDbcs, 1208, 1208, 1200, usSbcsPart, usMixed, usDbcs);
    if (ulRc != 0) {
        std::free(*ppzcBundlePath);
        *ppzcBundlePath = nullptr;
        return orcNoMemory(ulRc, "SETTING THE LANGUAGE"); // the service fails for memory alone
    }
    ocnvftSetExternal(nullptr, usSbcsPart, usMixed, usDbcs);
    vrk3Config& config = _configRun();
    config.gccsidSBCS = usMixed;
    config.gccsidMixed = usMixed;
    config.gccsidDBCS = usDbcs;
    return 0;
}

// The trace selection file's one context: identifiers only.
static constexpr uint32_t TRACE_TOKEN_WORD = 10;
static constexpr uint32_t TRACE_TOKEN_ERROR = 11;
static const olexLDef _contextLDefTRACE_CTX[] = {
    {TRACE_TOKEN_WORD, OLEX_KIND_CLASS | eLexeme_IDENTIFIER, nullptr},
    {TRACE_TOKEN_ERROR, OLEX_KIND_CLASS | eLexeme_ERROR, nullptr},
    {},
};
static const olexContextDef _contextDefTRACE_CTX = {1, 0, OLEX_CLASS_IDENTIFIER, '"', '\'',
                                                    0, 0, _contextLDefTRACE_CTX};
static const olexContextDef* const aplexContextDefTrace[] = {&_contextDefTRACE_CTX, nullptr};

ochar* configReadFileTrace(const char* pzcTop, int boDebug)
{
    ochar* pcharResult = ocharCreate(100, 850);
    if (pcharResult == nullptr)
        return nullptr;
    uint32_t ulRc = 0;
    char* pzcName = _configGetFileName(pzcTop, boDebug ? "db2zal.debug" : "db2zal.trace", &ulRc);
    if (pzcName == nullptr)
        return pcharResult;
    ostream* pstream = ostreamCreateFromFileName(pzcName, 850);
    std::free(pzcName);
    if (pstream == nullptr)
        return pcharResult;
    olex* plex = olexCreate();
    if (plex == nullptr) {
        ostreamDestroy(pstream);
        return pcharResult;
    }
    olexSetStream(plex, pstream);
    olexSetNoTrace(plex);
    if (olexInit(plex, aplexContextDefTrace, '"', '\'', '.', 850, 850, 850, 0) == 0) {
        olexValue value;
        uint32_t ulToken;
        while ((ulToken = olexGet(&value, nullptr, plex)) != 0) {
            ochar* pchar = ulToken == TRACE_TOKEN_WORD || ulToken == TRACE_TOKEN_ERROR ? value.pchar : nullptr;
            if (ulToken == TRACE_TOKEN_WORD && pchar != nullptr) {
                // A trace word lost to a short memory is only left untraced.
                (void)ocharAppend(pcharResult, pchar);
                (void)ocharAppendChar(pcharResult, ' ');
            }
            ocharDestroy(pchar);
        }
    }
    olexDestroy(plex);
    ostreamDestroy(pstream);
    return pcharResult;
}
