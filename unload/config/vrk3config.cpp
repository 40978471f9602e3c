// Configuration files: the line grammar, the section readers, the main and
// external dictionaries and the user defaults copied into the parmlib. Every
// line is read, the last one too when no line feed ends it; a key that cannot
// be stored whole is an invalid line, never a shortened one.
#include "vrk3config.h"

#include "oassert.h"
#include "ochar.h"
#include "ochar_sql.h"
#include "odict.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "ostrdict.h"
#include "vrk3tools.h"
#include "vrkparm.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

OMSGS_MODULE("$CONFIG", nullptr);

ostrdict* gpstrdictConfig = nullptr;
ostrdict* gpstrdictExternal = nullptr;

static constexpr uint32_t CONFIG_DICT_SIZE = 50;
static constexpr uint32_t CONFIG_DICT_LOAD = 80;
static constexpr int32_t CONFIG_KEY_MAX = 32766; // longest key a string dictionary holds

uint32_t configVerifyTopzal(const char** ppzcTopzal)
{
    const char* pzcTop = std::getenv("TOPZAL");
    if (ppzcTopzal != nullptr)
        *ppzcTopzal = pzcTop;
    return pzcTop != nullptr ? 0 : CONFIG_RC_NO_TOPZAL;
}

// top/sub/name into a new string.
static char* _configJoin(const char* pzcTop, const char* pzcSub, const char* pzcName)
{
    size_t ulSize = std::strlen(pzcTop) + std::strlen(pzcSub) + std::strlen(pzcName) + 3;
    char* pzc = static_cast<char*>(std::malloc(ulSize));
    if (pzc != nullptr)
        std::snprintf(pzc, ulSize, "%s%c%s%c%s", pzcTop, '/', pzcSub, '/', pzcName);
    return pzc;
}

char* _configGetFileName(const char* pzcTop, const char* pzcName, uint32_t* pulRc)
{
    char* pzc = _configJoin(pzcTop, "cfg", pzcName);
    if (pzc == nullptr) {
        *pulRc = CONFIG_RC_MEMORY;
        return nullptr;
    }
    if (access(pzc, F_OK) != 0) {
        std::free(pzc);
        *pulRc = CONFIG_RC_ABSENT;
        return nullptr;
    }
    return pzc;
}

char* configGetFileName()
{
    const char* pzcTop = nullptr;
    if (configVerifyTopzal(&pzcTop) != 0)
        return nullptr;
    uint32_t ulRc = 0;
    return _configGetFileName(pzcTop, "db2zal.cfg", &ulRc);
}

static void _configDestroyCharDictEntry(void* pValue)
{
    ocharDestroy(static_cast<ochar*>(pValue));
}

static ostrdict* _configCreateDict(uint32_t* pulRc)
{
    ostrdict* pstrdict = ostrdictCreate(CONFIG_DICT_SIZE, CONFIG_DICT_LOAD);
    if (pstrdict == nullptr) {
        omsgsFMTEDO(vrku430e);
        *pulRc = CONFIG_RC_MEMORY;
        return nullptr;
    }
    odictSetDestroyProc(pstrdict->pdict, _configDestroyCharDictEntry);
    return pstrdict;
}

// Reads lines of a file with the long-line buffer they share; frees it at the end.
namespace {
struct _configLines
{
    FILE* pfile;
    char acLine[TOOLS_LINE_SIZE];
    char* pcLong = nullptr;
    size_t ulLongSize = 0;

    explicit _configLines(FILE* pf) : pfile(pf) {}
    ~_configLines() { std::free(pcLong); }
    _configLines(const _configLines&) = delete;
    _configLines& operator=(const _configLines&) = delete;

    // The next line, or none at the end of the file (or with a failure word).
    char* next(uint32_t* pulRc) { return toolsReadBFile(pfile, acLine, sizeof(acLine), &pcLong, &ulLongSize, pulRc); }
};
} // namespace

// A header is a line whose very first character is "["; its name is the text
// between the "[" and the last character left after trailing blanks go.
static bool _configIsHeader(char* pcLine, const char** ppzcName)
{
    if (pcLine[0] != '[')
        return false;
    toolsRightTrimStr(pcLine);
    size_t ulLen = std::strlen(pcLine);
    if (ulLen >= 2) {
        pcLine[ulLen - 1] = '\0';
        *ppzcName = pcLine + 1;
    } else {
        *ppzcName = "";
    }
    return true;
}

uint32_t _configProcessRow(char* pcLine, char** ppcKey, char** ppcValue)
{
    *ppcKey = nullptr;
    *ppcValue = nullptr;
    toolsAllTrimStr(pcLine);
    if (pcLine[0] == '\0' || pcLine[0] == '#')
        return CONFIG_RC_COMMENT;
    char* pcEqual = std::strchr(pcLine, '=');
    if (pcEqual == nullptr || pcEqual == pcLine)
        return CONFIG_RC_INVALID; // no "=", or no key before it
    *pcEqual = '\0';
    toolsRightTrimStr(pcLine);
    char* pcValue = pcEqual + 1;
    toolsAllTrimStr(pcValue);
    *ppcKey = pcLine;
    *ppcValue = pcValue;
    return 0;
}

// Stores a value under a key, the later of two values of a key winning.
// CONFIG_RC_INVALID for a key too long to be a key, CONFIG_RC_MEMORY.
[[nodiscard]] static uint32_t _configStore(ostrdict* pstrdict, const char* pcKey, size_t ulKeyLen, const char* pzcValue)
{
    if (ulKeyLen > static_cast<size_t>(CONFIG_KEY_MAX))
        return CONFIG_RC_INVALID;
    ochar* pchar = ocharCreateFromFixed(pzcValue, static_cast<int>(std::strlen(pzcValue)), gccsidMixed);
    if (pchar == nullptr)
        return CONFIG_RC_MEMORY;
    int32_t iKeyLen = static_cast<int32_t>(ulKeyLen);
    ochar* pcharOld = reinterpret_cast<ochar*>(ostrdictLoadFixed(pstrdict, pcKey, iKeyLen));
    if (ostrdictStoreFixed(pstrdict, pcKey, iKeyLen, reinterpret_cast<uintptr_t>(pchar)) == 0) {
        ocharDestroy(pchar);
        return CONFIG_RC_MEMORY;
    }
    ocharDestroy(pcharOld);
    return 0;
}

// Ends a failed section read: the message of the failure and no dictionary.
static ostrdict* _configFail(ostrdict* pstrdict, uint32_t ulRc, uint32_t* pulRc)
{
    if (ulRc == CONFIG_RC_INVALID)
        omsgsFMTEDO(vrku432e);
    else if (ulRc == CONFIG_RC_MEMORY)
        omsgsFMTEDO(vrku430e);
    ostrdictDestroy(pstrdict);
    *pulRc = ulRc;
    return nullptr;
}

// A dictionary without keys is no dictionary.
static ostrdict* _configKeepIfFilled(ostrdict* pstrdict)
{
    if (ostrdictGetCount(pstrdict) == 0) {
        ostrdictDestroy(pstrdict);
        return nullptr;
    }
    return pstrdict;
}

uint32_t _configSearchSection(FILE* pfile, const char* pzcSection, int* pboFound)
{
    std::rewind(pfile);
    *pboFound = 0;
    _configLines lines(pfile);
    uint32_t ulRc = 0;
    while (char* pcLine = lines.next(&ulRc)) {
        const char* pzcName = nullptr;
        if (_configIsHeader(pcLine, &pzcName) && std::strcmp(pzcName, pzcSection) == 0) {
            *pboFound = 1;
            return 0;
        }
    }
    return ulRc;
}

ostrdict* _configReadSection(FILE* pfile, const char* pzcSection, uint32_t* pulRc)
{
    *pulRc = 0;
    ostrdict* pstrdict = _configCreateDict(pulRc);
    if (pstrdict == nullptr)
        return nullptr;
    if (pzcSection != nullptr && pzcSection[0] != '\0') {
        int boFound = 0;
        uint32_t ulRc = _configSearchSection(pfile, pzcSection, &boFound);
        if (ulRc != 0)
            return _configFail(pstrdict, ulRc, pulRc);
        if (!boFound) {
            ostrdictDestroy(pstrdict);
            *pulRc = CONFIG_RC_NO_SECTION;
            return nullptr;
        }
    }
    _configLines lines(pfile);
    uint32_t ulRc = 0;
    while (char* pcLine = lines.next(&ulRc)) {
        const char* pzcName = nullptr;
        if (_configIsHeader(pcLine, &pzcName))
            break;
        char* pcKey = nullptr;
        char* pcValue = nullptr;
        uint32_t ulRow = _configProcessRow(pcLine, &pcKey, &pcValue);
        if (ulRow == CONFIG_RC_COMMENT)
            continue;
        if (ulRow == 0)
            ulRow = _configStore(pstrdict, pcKey, std::strlen(pcKey), pcValue);
        if (ulRow != 0)
            return _configFail(pstrdict, ulRow, pulRc);
    }
    if (ulRc != 0)
        return _configFail(pstrdict, ulRc, pulRc);
    return _configKeepIfFilled(pstrdict);
}

ostrdict* _configReadExternalSections(FILE* pfile, uint32_t* pulRc)
{
    *pulRc = 0;
    ostrdict* pstrdict = _configCreateDict(pulRc);
    if (pstrdict == nullptr)
        return nullptr;
    std::string sSection;
    std::string sKey;
    _configLines lines(pfile);
    uint32_t ulRc = 0;
    while (char* pcLine = lines.next(&ulRc)) {
        const char* pzcName = nullptr;
        if (_configIsHeader(pcLine, &pzcName)) {
            sSection = pzcName;
            continue;
        }
        char* pcKey = nullptr;
        char* pcValue = nullptr;
        uint32_t ulRow = _configProcessRow(pcLine, &pcKey, &pcValue);
        if (ulRow == CONFIG_RC_COMMENT)
            continue;
        if (ulRow == 0) {
            sKey = sSection + pcKey;
            // The joined name must fit whole: a cut one could name another key.
            ulRow = sKey.size() > CONFIG_EXTERNAL_KEY_MAX ? CONFIG_RC_INVALID
                                                          : _configStore(pstrdict, sKey.data(), sKey.size(), pcValue);
        }
        if (ulRow != 0)
            return _configFail(pstrdict, ulRow, pulRc);
    }
    if (ulRc != 0)
        return _configFail(pstrdict, ulRc, pulRc);
    return _configKeepIfFilled(pstrdict);
}

ochar* _configReadVariable(FILE* pfile, const char* pzcSection, const char* pzcKey, int boMessage, uint32_t* pulRc)
{
    *pulRc = 0;
    std::rewind(pfile);
    const char* pzcShownSection = pzcSection != nullptr ? pzcSection : "";
    if (pzcSection != nullptr && pzcSection[0] != '\0') {
        int boFound = 0;
        uint32_t ulRc = _configSearchSection(pfile, pzcSection, &boFound);
        if (ulRc != 0) {
            *pulRc = ulRc;
            return nullptr;
        }
        if (!boFound) {
            if (boMessage)
                omsgsFMTEDO(vrku434e, pzcSection);
            *pulRc = CONFIG_RC_NO_SECTION;
            return nullptr;
        }
    }
    _configLines lines(pfile);
    uint32_t ulRc = 0;
    while (char* pcLine = lines.next(&ulRc)) {
        const char* pzcName = nullptr;
        if (_configIsHeader(pcLine, &pzcName))
            break;
        char* pcKey = nullptr;
        char* pcValue = nullptr;
        uint32_t ulRow = _configProcessRow(pcLine, &pcKey, &pcValue);
        if (ulRow == CONFIG_RC_COMMENT)
            continue;
        if (ulRow != 0) {
            if (boMessage)
                omsgsFMTEDO(vrku432e);
            *pulRc = ulRow;
            return nullptr;
        }
        if (std::strcmp(pcKey, pzcKey) == 0) {
            ochar* pchar = ocharCreateFromFixed(pcValue, static_cast<int>(std::strlen(pcValue)), gccsidMixed);
            if (pchar == nullptr)
                *pulRc = CONFIG_RC_MEMORY;
            return pchar;
        }
    }
    if (ulRc != 0) {
        *pulRc = ulRc;
        return nullptr;
    }
    if (boMessage)
        omsgsFMTEDO(vrku435e, pzcKey, pzcShownSection);
    *pulRc = CONFIG_RC_NO_KEY;
    return nullptr;
}

uint32_t configLoadConfig(const char* pzcTopOrFile, const char* pzcSection, int boFullName)
{
    OASSERT(pzcSection == nullptr || pzcSection[0] == '\0');
    uint32_t ulRc = 0;
    char* pzcName = boFullName ? strdup(pzcTopOrFile) : _configGetFileName(pzcTopOrFile, "db2zal.cfg", &ulRc);
    if (pzcName == nullptr)
        return ulRc != 0 ? ulRc : CONFIG_RC_MEMORY;
    FILE* pfile = toolsOpenBFile(pzcName, &ulRc, 1);
    std::free(pzcName);
    if (pfile == nullptr)
        return ulRc;
    ostrdict* pstrdict = _configReadSection(pfile, nullptr, &ulRc);
    std::fclose(pfile);
    if (ulRc == 0) {
        if (gpstrdictConfig != nullptr)
            ostrdictDestroy(gpstrdictConfig);
        gpstrdictConfig = pstrdict;
    }
    OMSGS_TRACE("configuration loaded: %u keys, rc 0x%x\n", pstrdict != nullptr ? ostrdictGetCount(pstrdict) : 0u,
                ulRc);
    return ulRc;
}

ochar* configGetParam(const char* pzcSection, const char* pzcKey)
{
    OASSERT(pzcSection == nullptr || pzcSection[0] == '\0');
    if (gpstrdictConfig == nullptr || pzcKey == nullptr)
        return nullptr;
    return reinterpret_cast<ochar*>(ostrdictLoad(gpstrdictConfig, pzcKey));
}

uint32_t configLoadExternal(const char* pzcTop)
{
    uint32_t ulRc = 0;
    char* pzcName = _configGetFileName(pzcTop, "db2zal.external", &ulRc);
    if (pzcName == nullptr)
        return ulRc;
    FILE* pfile = toolsOpenBFile(pzcName, &ulRc, 1);
    std::free(pzcName);
    if (pfile == nullptr)
        return ulRc;
    ostrdict* pstrdict = _configReadExternalSections(pfile, &ulRc);
    std::fclose(pfile);
    if (ulRc == 0) {
        if (gpstrdictExternal != nullptr)
            ostrdictDestroy(gpstrdictExternal);
        gpstrdictExternal = pstrdict;
    }
    return ulRc;
}

ochar* configGetExternalParam(const char* pzcSection, const char* pzcKey)
{
    if (gpstrdictExternal == nullptr || pzcKey == nullptr)
        return nullptr;
    std::string sKey = std::string(pzcSection != nullptr ? pzcSection : "") + pzcKey;
    if (sKey.empty() || sKey.size() > CONFIG_EXTERNAL_KEY_MAX)
        return nullptr;
    return reinterpret_cast<ochar*>(ostrdictLoad(gpstrdictExternal, sKey.c_str()));
}

void configDestroyModule()
{
    if (gpstrdictConfig != nullptr)
        ostrdictDestroy(gpstrdictConfig);
    if (gpstrdictExternal != nullptr)
        ostrdictDestroy(gpstrdictExternal);
    gpstrdictConfig = nullptr;
    gpstrdictExternal = nullptr;
}

// Trims blanks and tabs off both ends of [*ppcStart, *ppcEnd).
static void _configTrimRange(const char** ppcStart, const char** ppcEnd)
{
    while (*ppcStart < *ppcEnd && (**ppcStart == ' ' || **ppcStart == '\t'))
        (*ppcStart)++;
    while (*ppcEnd > *ppcStart && ((*ppcEnd)[-1] == ' ' || (*ppcEnd)[-1] == '\t'))
        (*ppcEnd)--;
}

ochar* configUseItemInLst(const ochar* pcharList, const char* pzcItem)
{
    if (pcharList == nullptr || pzcItem == nullptr)
        return nullptr;
    const char* pc = ocharGetBuffer(pcharList);
    const char* pcEnd = pc + pcharList->iSizeUsed;
    size_t ulItem = std::strlen(pzcItem);
    while (pc < pcEnd) {
        const char* pcColon = static_cast<const char*>(std::memchr(pc, ':', static_cast<size_t>(pcEnd - pc)));
        if (pcColon == nullptr)
            break;
        const char* pcComma =
            static_cast<const char*>(std::memchr(pcColon + 1, ',', static_cast<size_t>(pcEnd - pcColon - 1)));
        const char* pcValueEnd = pcComma != nullptr ? pcComma : pcEnd;
        const char* pcName = pc;
        const char* pcNameEnd = pcColon;
        _configTrimRange(&pcName, &pcNameEnd);
        if (static_cast<size_t>(pcNameEnd - pcName) == ulItem && std::memcmp(pcName, pzcItem, ulItem) == 0) {
            const char* pcValue = pcColon + 1;
            _configTrimRange(&pcValue, &pcValueEnd);
            return ocharCreateFromFixed(pcValue, static_cast<int>(pcValueEnd - pcValue), pcharList->usCCSID);
        }
        if (pcComma == nullptr)
            break;
        pc = pcComma + 1;
    }
    return nullptr;
}

// The stored value of a defaults key, upper-cased in place when asked; none
// when absent.
static const char* _configDefault(const char* pzcKey, bool boUpper)
{
    ochar* pchar = configGetParam(nullptr, pzcKey);
    if (pchar == nullptr)
        return nullptr;
    if (boUpper)
        memupr(ocharGetBuffer(pchar), pchar->iSizeUsed);
    return ocharGetBuffer(pchar);
}

static bool _configBegins(const char* pzcValue, const char* pzcWord)
{
    return std::strncmp(pzcValue, pzcWord, std::strlen(pzcWord)) == 0;
}

// YES gives "YES", NO gives "NO " in a 3-character field.
static void _configYesNo(const char* pzcKey, uint32_t ulId)
{
    const char* pzc = _configDefault(pzcKey, true);
    char* pcField = static_cast<char*>(parmGet(ulId));
    if (pzc == nullptr || pcField == nullptr)
        return;
    if (_configBegins(pzc, "YES"))
        std::memcpy(pcField, "YES", 3);
    else if (_configBegins(pzc, "NO"))
        std::memcpy(pcField, "NO ", 3);
}

// A first letter from A to the last one allowed, optionally after a prefix.
static void _configLetter(const char* pzcKey, uint32_t ulId, char cLast, const char* pzcPrefix)
{
    const char* pzc = _configDefault(pzcKey, true);
    char* pcField = static_cast<char*>(parmGet(ulId));
    if (pzc == nullptr || pcField == nullptr || pzc[0] < 'A' || pzc[0] > cLast)
        return;
    size_t ulPrefix = std::strlen(pzcPrefix);
    std::memcpy(pcField, pzcPrefix, ulPrefix);
    pcField[ulPrefix] = pzc[0];
}

static void _configMask()
{
    const char* pzc = _configDefault("mask", false);
    char* pcField = static_cast<char*>(parmGet(PARM_OPTUNL_ULMASK));
    if (pzc == nullptr || pcField == nullptr)
        return;
    static const char* const apzcMask[] = {"*.*", "*.0", "0.*", "00.*", "00.0", "0.0"};
    for (const char* pzcMask : apzcMask) {
        if (_configBegins(pzc, pzcMask)) {
            std::memset(pcField, ' ', 4);
            std::memcpy(pcField, pzcMask, std::strlen(pzcMask));
            return;
        }
    }
}

// Sign, LEAD or TRAIL, then a decimal point; bytes not written keep theirs.
static void _configPic()
{
    const char* pzc = _configDefault("pic", false);
    char* pcField = static_cast<char*>(parmGet(PARM_OPTUNL_ULPIC));
    if (pzc == nullptr || pcField == nullptr || pzc[0] == '\0')
        return;
    size_t ulPos = 0;
    if (pzc[0] == '+' || pzc[0] == '-' || pzc[0] == 'P')
        pcField[ulPos++] = pzc[0];
    if (_configBegins(pzc + 1, "LEAD")) {
        std::memcpy(pcField + ulPos, "LEAD", 4);
        ulPos += 4;
        if (pzc[5] == '.' || pzc[5] == ',')
            pcField[ulPos] = pzc[5];
    } else if (_configBegins(pzc + 1, "TRAIL")) {
        std::memcpy(pcField + ulPos, "TRAIL", 5);
        ulPos += 5;
        if (pzc[6] == '.' || pzc[6] == ',')
            pcField[ulPos] = pzc[6];
    }
}

uint32_t configGetDefaultUserParam(const char* pzcSection)
{
    OASSERT(pzcSection == nullptr || pzcSection[0] == '\0');
    _configYesNo("lock", PARM_OPTUNL_ULLOCK);
    _configYesNo("quiesce", PARM_OPTUNL_ULQSCE);
    _configLetter("date", PARM_OPTUNL_ULDATE, 'P', "");
    _configLetter("time", PARM_OPTUNL_ULTIME, 'E', "");
    _configLetter("timestamp", PARM_OPTUNL_ULTMSTP, 'F', "S");
    _configMask();
    _configPic();

    const char* pzc = _configDefault("nullpos", true);
    int16_t* psNullPos = static_cast<int16_t*>(parmGet(PARM_OPTUNL_NULLPOS));
    if (pzc != nullptr && psNullPos != nullptr) {
        if (_configBegins(pzc, "AFTER"))
            *psNullPos = 1;
        else if (_configBegins(pzc, "BEFORE"))
            *psNullPos = 0;
    }

    _configYesNo("db2", PARM_OPTUNL_ULSEDB2);

    pzc = _configDefault("scheme", true);
    char* pcScheme = static_cast<char*>(parmGet(PARM_OPTUNL_UNLSCHEM));
    if (pzc != nullptr && pcScheme != nullptr) {
        static const struct
        {
            const char* pzcWord;
            char c;
        } schemes[] = {{"ASCII", 'A'}, {"EBCDIC", 'E'}, {"UNICODE", 'U'}, {"ASIS", 'T'}, {"LOCAL", 'L'}};
        for (const auto& scheme : schemes) {
            if (_configBegins(pzc, scheme.pzcWord)) {
                *pcScheme = scheme.c;
                break;
            }
        }
    }

    pzc = _configDefault("decimal_separator", false);
    char* pcDecimal = static_cast<char*>(parmGet(PARM_OPTDB2_DECIMSEP));
    if (pzc != nullptr && pcDecimal != nullptr && (pzc[0] == '.' || pzc[0] == ','))
        *pcDecimal = pzc[0];
    return 0;
}
