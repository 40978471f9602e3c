// Configuration files: the line grammar, the section readers, the main and
// external dictionaries and the user defaults copied into the parmlib. Every
// line is read, the last one too when no line feed ends it; a key that cannot
// be stored whole is an invalid line, never a shortened one.
#include "vrk3config.h"
#include "vrk3config_int.h"

#include "oassert.h"
#include "ochar.h"
#include "ochar_sql.h"
#include "odict.h"
#include "ofail.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "ostrdict.h"
#include "vrk3tools.h"
#include "vrkparm.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Turns the text lines of the configuration files into dictionaries of string values and hands
// single values to callers. Each reader takes lines through _configLines, tests for a header,
// splits the rest with _configProcessRow and, when it builds a dictionary, stores with
// _configStore. The two global dictionaries are replaced only after a reading that succeeded, so a
// failed reload leaves the earlier values in force. configLoadConfig must have run before
// configGetParam or configGetDefaultUserParam can find anything, and configDestroyModule drops
// both dictionaries. Return codes carry the outcome, and a null dictionary with code 0 means that
// the file was read but held no keys.
OMSGS_MODULE("$CONFIG", nullptr);

ostrdict* gpstrdictConfig = nullptr;
ostrdict* gpstrdictExternal = nullptr;

// The one writable record of run settings. gconfig is a read-only view of the same object, so a
// change made through _configRun or the setters below is seen through it at once.
static vrk3Config _configRunRecord;
const vrk3Config& gconfig = _configRunRecord;

vrk3Config& _configRun()
{
    return _configRunRecord;
}

void configSetDumpEmp()
{
    // Both flags are raised together; a caller that sets only one through _configRun leaves the
    // pair different from what this setter gives.
    _configRunRecord.gboDumpEmp = 1;
    _configRunRecord.gboDumpEmpBck = 1;
}

void configSetDumpDat()
{
    _configRunRecord.gboDumpDat = 1;
}

// Keeps a private copy of n bytes and replaces the one held before. False means that no memory was
// there, and the earlier copy is then still in place. The copy gets no terminator, so gulControl
// must be used with it.
bool configKeepControl(const char* pc, size_t n)
{
    // malloc(0) may return null, which would look like a failure here, so an empty control text
    // still gets one byte. It is then kept as a non-null pointer with length 0.
    char* pcCopy = static_cast<char*>(std::malloc(n > 0 ? n : 1));
    if (pcCopy == nullptr)
        return false;
    if (n > 0)
        std::memcpy(pcCopy, pc, n);
    // The old copy goes only after the new one is filled: pc may point into the old copy, and a
    // failed allocation must not lose it.
    configForgetControl();
    _configRunRecord.gpcControl = pcCopy;
    _configRunRecord.gulControl = n;
    return true;
}

void configForgetControl()
{
    // free accepts null and the pointer is cleared below, so this may be called with nothing kept,
    // or twice.
    std::free(_configRunRecord.gpcControl);
    _configRunRecord.gpcControl = nullptr;
    _configRunRecord.gulControl = 0;
}

static constexpr uint32_t CONFIG_DICT_SIZE = 50;
static constexpr uint32_t CONFIG_DICT_LOAD = 80;
static constexpr int32_t CONFIG_KEY_MAX = 32766; // longest key a string dictionary holds

// Gives the installation directory through ppzcTopzal, which may be null when only the code is
// wanted. The text belongs to the environment: the caller must not free it, and a later setenv of
// TOPZAL can make the pointer stale.
uint32_t configVerifyTopzal(const char** ppzcTopzal)
{
    const char* pzcTop = std::getenv("TOPZAL");
    // A relative installation directory is made whole at its first look-up,
    // at start-up before any thread: a work directory (-w) and the daemon's
    // own directory, under which relative file names go, must not move it.
    char acCwd[PATH_MAX];
    char acWhole[PATH_MAX];
    // An absolute or empty value is left alone. With TOPZAL=inst and /home/u as the current
    // directory, the variable becomes /home/u/inst, and later calls find it absolute and change
    // nothing.
    if (pzcTop != nullptr && pzcTop[0] != '\0' && pzcTop[0] != '/' && getcwd(acCwd, sizeof acCwd) != nullptr) {
        // snprintf returns the length the whole text needs, not what it wrote, so a result of at
        // least the buffer size shows that the path was cut.
        int iLen = std::snprintf(acWhole, sizeof acWhole, "%s/%s", acCwd, pzcTop);
        // Too long, or no room for the new value: the name stays as given.
        if (iLen > 0 && static_cast<size_t>(iLen) < sizeof acWhole && setenv("TOPZAL", acWhole, 1) == 0)
            pzcTop = std::getenv("TOPZAL");
    }
    if (ppzcTopzal != nullptr)
        *ppzcTopzal = pzcTop;
    // Only an unset variable fails; one that is set but empty gives 0, and the directory itself is
    // looked at by configCheckInstallation.
    return pzcTop != nullptr ? 0 : CONFIG_RC_NO_TOPZAL;
}

// The test is that a cfg directory exists under pzcTop. stat follows symbolic links, so a link to
// a directory passes.
uint32_t configCheckInstallation(const char* pzcTop)
{
    char acCfgDir[PATH_MAX + 8];
    std::snprintf(acCfgDir, sizeof acCfgDir, "%s/cfg", pzcTop);
    struct stat stCfg;
    int iStat = stat(acCfgDir, &stCfg);
    if (iStat == 0 && S_ISDIR(stCfg.st_mode))
        return 0;
    char acWhy[PATH_MAX + 128];
    // When stat worked but found something other than a directory, errno says nothing about it, so
    // ENOTDIR supplies the reason. errno is read before any other call could change it.
    std::snprintf(acWhy, sizeof acWhy, "%s; TOPZAL=%s is not an installation directory",
                  toolsGetError(iStat != 0 ? errno : ENOTDIR), pzcTop);
    return orcFail(CONFIG_RC_NO_TOPZAL, vrku347e, "stat", acCfgDir, acWhy);
}

// top/sub/name into a new string.
static char* _configJoin(const char* pzcTop, const char* pzcSub, const char* pzcName)
{
    // The 3 covers two slashes and the terminator: "/z", "cfg" and "a" need 2 + 3 + 1 + 3 = 9
    // bytes for "/z/cfg/a".
    size_t ulSize = std::strlen(pzcTop) + std::strlen(pzcSub) + std::strlen(pzcName) + 3;
    char* pzc = static_cast<char*>(std::malloc(ulSize));
    if (pzc != nullptr)
        std::snprintf(pzc, ulSize, "%s%c%s%c%s", pzcTop, '/', pzcSub, '/', pzcName);
    return pzc;
}

// Builds the path of a file under cfg and returns it only when the file exists; the caller frees
// it. *pulRc is written only on failure, so the caller sets it to 0 beforehand.
char* _configGetFileName(const char* pzcTop, const char* pzcName, uint32_t* pulRc)
{
    char* pzc = _configJoin(pzcTop, "cfg", pzcName);
    if (pzc == nullptr) {
        *pulRc = CONFIG_RC_MEMORY;
        return nullptr;
    }
    // F_OK asks only whether the file exists. One that may not be read passes here and fails later
    // when it is opened.
    if (access(pzc, F_OK) != 0) {
        std::free(pzc);
        *pulRc = CONFIG_RC_ABSENT;
        return nullptr;
    }
    return pzc;
}

// For callers that need only the path: null stands alike for an unset TOPZAL, an absent file and
// lack of memory. The caller frees the result.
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
        *pulRc = orcFail(CONFIG_RC_MEMORY, vrku430e);
        return nullptr;
    }
    // The dictionaries hold pointers to ochar objects as plain integers, so they need this
    // callback to release the values with ocharDestroy.
    odictSetDestroyProc(pstrdict->pdict, _configDestroyCharDictEntry);
    return pstrdict;
}

// Reads lines of a file with the long-line buffer they share; frees it at the end.
namespace {
struct _configLines
{
    // The file stays the caller's: the destructor frees the long-line buffer but does not close
    // it. The reading position is kept in the FILE, so a second _configLines on the same file goes
    // on where the first one stopped.
    FILE* pfile;
    char acLine[TOOLS_LINE_SIZE];
    char* pcLong = nullptr;
    size_t ulLongSize = 0;

    explicit _configLines(FILE* pf) : pfile(pf) {}
    ~_configLines() { std::free(pcLong); }
    // Two copies would free the same pcLong, so copying is ruled out.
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
    // Tested before any trimming, so a "[" after leading blanks is no header and goes on to
    // _configProcessRow as an ordinary row.
    if (pcLine[0] != '[')
        return false;
    toolsRightTrimStr(pcLine);
    size_t ulLen = std::strlen(pcLine);
    if (ulLen >= 2) {
        // The line is cut in place and the name points into it. "[DB1]" has length 5, so byte 4
        // becomes the terminator and the name is "DB1"; "[]" and a lone "[" both give an empty
        // name.
        pcLine[ulLen - 1] = '\0';
        *ppzcName = pcLine + 1;
    } else {
        *ppzcName = "";
    }
    return true;
}

// Splits one line in place. Key and value point into pcLine, so they must be used or copied before
// the next line is read into that buffer. " rate = 5 # x" gives the key "rate" and the value "5".
// Both pointers stay null unless the result is 0.
uint32_t _configProcessRow(char* pcLine, char** ppcKey, char** ppcValue)
{
    *ppcKey = nullptr;
    *ppcValue = nullptr;
    toolsAllTrimStr(pcLine);
    if (pcLine[0] == '\0' || pcLine[0] == '#')
        return CONFIG_RC_COMMENT;
    // The first "=" divides the line, so later ones belong to the value: "a=b=c" gives the key "a"
    // and the value "b=c".
    char* pcEqual = std::strchr(pcLine, '=');
    if (pcEqual == nullptr || pcEqual == pcLine)
        return CONFIG_RC_INVALID; // no "=", or no key before it
    *pcEqual = '\0';
    toolsRightTrimStr(pcLine);
    char* pcValue = pcEqual + 1;
    // A "#" after a blank starts a comment, as in the shell and other
    // configuration files; one inside a word ("a#b") stays in the value.
    for (char* pc = pcValue; *pc != '\0'; pc++)
        if (*pc == '#' && (pc == pcValue || pc[-1] == ' ' || pc[-1] == '\t')) {
            *pc = '\0';
            break;
        }
    // Trimmed after the comment is cut off, since the cut leaves the blanks that stood before the
    // "#". The value may end up empty, which is still a valid row.
    toolsAllTrimStr(pcValue);
    *ppcKey = pcLine;
    *ppcValue = pcValue;
    return 0;
}

// Stores a value under a key, the later of two values of a key winning.
// CONFIG_RC_INVALID for a key too long to be a key, CONFIG_RC_MEMORY.
[[nodiscard]] static uint32_t _configStore(ostrdict* pstrdict, const char* pcKey, size_t ulKeyLen, const char* pzcValue)
{
    // Checked on the full size_t length before the cast below, so the int32_t length passed to the
    // dictionary cannot overflow.
    if (ulKeyLen > static_cast<size_t>(CONFIG_KEY_MAX))
        return CONFIG_RC_INVALID;
    ochar* pchar = ocharCreateFromFixed(pzcValue, static_cast<int>(std::strlen(pzcValue)), gconfig.gccsidMixed);
    if (pchar == nullptr)
        return CONFIG_RC_MEMORY;
    int32_t iKeyLen = static_cast<int32_t>(ulKeyLen);
    // The old value has to be fetched before the store, which overwrites the only pointer to it.
    ochar* pcharOld = reinterpret_cast<ochar*>(ostrdictLoadFixed(pstrdict, pcKey, iKeyLen));
    // A result of 0 is the failure. The new value then has no owner and is destroyed here, while
    // the old one is left alone; after a success it is the old one that goes.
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
    // Only these two codes get a message here; a read failure is passed on by its code alone. The
    // section readers call this for its null result, so they can return it directly.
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
    // The caller gets null while its return code stays 0, which tells an empty section from a
    // failed reading.
    if (ostrdictGetCount(pstrdict) == 0) {
        ostrdictDestroy(pstrdict);
        return nullptr;
    }
    return pstrdict;
}

// Looks for the first header of that name from the top of the file. On success the file stands on
// the line after the header, and callers count on that to read the rows. A missing section is no
// failure: the result is 0 and *pboFound stays 0.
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

// Answers for several sections in one pass instead of one search for each. On a read failure the
// flags hold what was found up to that point.
uint32_t _configFindSections(FILE* pfile, const char* const* apzcNames, bool* aboFound, size_t ulCount)
{
    std::rewind(pfile);
    for (size_t ul = 0; ul < ulCount; ul++)
        aboFound[ul] = false;
    _configLines lines(pfile);
    uint32_t ulRc = 0;
    while (char* pcLine = lines.next(&ulRc)) {
        const char* pzcName = nullptr;
        if (!_configIsHeader(pcLine, &pzcName))
            continue;
        // All names are compared even after a match, so a name listed twice gets both its flags;
        // the "or" keeps a flag set when later headers differ.
        for (size_t ul = 0; ul < ulCount; ul++)
            aboFound[ul] |= std::strcmp(pzcName, apzcNames[ul]) == 0;
    }
    return ulRc;
}

// Reads one section into a new dictionary that the caller owns. With no section name it reads from
// the file's current position up to the first header and does not rewind, so the caller has to
// place the file first.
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
    // After a successful search this starts on the first row under the header. The search had its
    // own line buffer, which is already freed.
    _configLines lines(pfile);
    uint32_t ulRc = 0;
    // A named section that the file gives again further down (rows added
    // under a header of their own at its end) goes on there, its later rows
    // winning; the main file's keys end at the first header.
    bool boInside = true;
    while (char* pcLine = lines.next(&ulRc)) {
        const char* pzcName = nullptr;
        if (_configIsHeader(pcLine, &pzcName)) {
            if (pzcSection == nullptr || pzcSection[0] == '\0')
                break;
            // With [A] x=1, [B] x=2, [A] x=3 and section A wanted, this turns false at [B] and
            // true again at the second [A], and x ends as 3.
            boInside = std::strcmp(pzcName, pzcSection) == 0;
            continue;
        }
        // Rows of other sections are passed over before they are split, so an invalid line there
        // does not fail this reading.
        if (!boInside)
            continue;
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

// Puts all sections of the file into one dictionary, reading from the current position. The key is
// the section name directly followed by the row's key, so "path" under [TS1] is stored as
// "TS1path". Rows before the first header have an empty section part.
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
            // Copied into a string because the name lies in the line buffer, which the next line
            // overwrites while the section is still in force.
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

// Reads a single value straight from the file, without a dictionary. The caller owns the returned
// ochar. The first row with the key ends the search, unlike the section readers, where the last
// one wins. boMessage decides whether a missing section, a bad row or a missing key is also
// reported to the user.
ochar* _configReadVariable(FILE* pfile, const char* pzcSection, const char* pzcKey, int boMessage, uint32_t* pulRc)
{
    *pulRc = 0;
    // Needed when no section is named: the search below rewinds by itself, but without a section
    // nothing else would.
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
            *pulRc = boMessage ? orcFail(CONFIG_RC_NO_SECTION, vrku434e, pzcSection) : CONFIG_RC_NO_SECTION;
            return nullptr;
        }
    }
    _configLines lines(pfile);
    uint32_t ulRc = 0;
    while (char* pcLine = lines.next(&ulRc)) {
        const char* pzcName = nullptr;
        // The next header ends the search, even when the same section is given again further down.
        if (_configIsHeader(pcLine, &pzcName))
            break;
        char* pcKey = nullptr;
        char* pcValue = nullptr;
        uint32_t ulRow = _configProcessRow(pcLine, &pcKey, &pcValue);
        if (ulRow == CONFIG_RC_COMMENT)
            continue;
        // A bad row ahead of the wanted key fails the call; one after it is never reached.
        if (ulRow != 0) {
            *pulRc = boMessage ? orcFail(ulRow, vrku432e) : ulRow;
            return nullptr;
        }
        if (std::strcmp(pcKey, pzcKey) == 0) {
            ochar* pchar = ocharCreateFromFixed(pcValue, static_cast<int>(std::strlen(pcValue)), gconfig.gccsidMixed);
            if (pchar == nullptr)
                *pulRc = CONFIG_RC_MEMORY;
            return pchar;
        }
    }
    if (ulRc != 0) {
        *pulRc = ulRc;
        return nullptr;
    }
    *pulRc = boMessage ? orcFail(CONFIG_RC_NO_KEY, vrku435e, pzcKey, pzcShownSection) : CONFIG_RC_NO_KEY;
    return nullptr;
}

namespace {

// What a key of db2zal.cfg takes; a value outside it is named in a warning
// and the default is kept.
enum class _configKind
{
    TEXT,
    YES_NO,
    ON_OFF,
    NUMBER,
    LETTER_P,
    LETTER_E,
    LETTER_F,
    NULLPOS,
    SCHEME,
    DECIMAL,
};

// Ties a key to the rule its value is checked by. pzcKey must be in the exact spelling of the
// file, because keys are compared with case.
struct _configKey
{
    const char* pzcKey;
    _configKind kind;
};

// The keys known to the line check. A key that gets a reader elsewhere needs a row here too, or
// each line that uses it brings a "no such key" warning.
const _configKey _akeys[] = {
    {"db2instance", _configKind::TEXT},   {"db2dbdft", _configKind::TEXT},
    {"instusers", _configKind::TEXT},     {"insthomes", _configKind::TEXT},
    {"nettohosts", _configKind::TEXT},    {"use_netname", _configKind::YES_NO},
    {"lock", _configKind::YES_NO},        {"quiesce", _configKind::YES_NO},
    {"db2", _configKind::YES_NO},         {"scheme", _configKind::SCHEME},
    {"date", _configKind::LETTER_P},      {"time", _configKind::LETTER_E},
    {"timestamp", _configKind::LETTER_F}, {"decimal_separator", _configKind::DECIMAL},
    {"nullpos", _configKind::NULLPOS},    {"mask", _configKind::TEXT},
    {"pic", _configKind::TEXT},           {"doubledelim", _configKind::ON_OFF},
    {"ixftrunc", _configKind::NUMBER},    {"bufsize", _configKind::NUMBER},
    {"nbcpu", _configKind::NUMBER},       {"maxparts", _configKind::NUMBER},
    {"maxselects", _configKind::NUMBER},  {"shmmaxsize", _configKind::NUMBER},
    {"stagedir", _configKind::TEXT},      {"db2promote", _configKind::YES_NO},
    {"ptk006", _configKind::NUMBER},      {"ptk009", _configKind::NUMBER},
    {"ptk010", _configKind::NUMBER},      {"ptk011", _configKind::NUMBER},
    {"tsm_api", _configKind::TEXT},       {"xbsa_api", _configKind::TEXT},
    {"comprlib", _configKind::TEXT},      {"netkey", _configKind::TEXT},
    {"netaddress", _configKind::TEXT},    {"netchildren", _configKind::NUMBER},
    {"nettimeout", _configKind::NUMBER},  {"netport", _configKind::NUMBER},
    {"netusers", _configKind::TEXT},      {"netoutdir", _configKind::TEXT},
};

bool _configIsOneOf(const std::string& strValue, std::initializer_list<const char*> words)
{
    for (const char* pzc : words)
        if (strValue == pzc)
            return true;
    return false;
}

// What the value lacks, or none when the kind takes it.
const char* _configValueFault(_configKind kind, std::string strValue)
{
    // strValue is the function's own copy, so "yes" passes as "YES" without changing the text
    // shown in warnings. The cast matters because toupper is undefined for negative char values.
    for (char& c : strValue)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    switch (kind) {
    case _configKind::TEXT: return nullptr;
    case _configKind::YES_NO: return _configIsOneOf(strValue, {"YES", "NO"}) ? nullptr : "YES or NO wanted";
    case _configKind::ON_OFF: return _configIsOneOf(strValue, {"ON", "OFF"}) ? nullptr : "ON or OFF wanted";
    case _configKind::NUMBER:
        // The order protects stoll, which throws on text without digits and on overflow. At most
        // ten digits are let through, and even 9999999999 fits a long long; it is then refused
        // because it exceeds 2147483647.
        return !strValue.empty() && strValue.size() <= 10 &&
                       strValue.find_first_not_of("0123456789") == std::string::npos &&
                       std::stoll(strValue) <= INT32_MAX
                   ? nullptr
                   : "a number from 0 to 2147483647 wanted";
    case _configKind::LETTER_P:
        return strValue.size() == 1 && strValue[0] >= 'A' && strValue[0] <= 'P' ? nullptr : "a letter A to P wanted";
    case _configKind::LETTER_E:
        return strValue.size() == 1 && strValue[0] >= 'A' && strValue[0] <= 'E' ? nullptr : "a letter A to E wanted";
    case _configKind::LETTER_F:
        return strValue.size() == 1 && strValue[0] >= 'A' && strValue[0] <= 'F' ? nullptr : "a letter A to F wanted";
    case _configKind::NULLPOS:
        return _configIsOneOf(strValue, {"BEFORE", "AFTER"}) ? nullptr : "BEFORE or AFTER wanted";
    case _configKind::SCHEME:
        return _configIsOneOf(strValue, {"ASCII", "EBCDIC", "UNICODE", "ASIS", "LOCAL"})
                   ? nullptr
                   : "ASCII, EBCDIC, UNICODE, ASIS or LOCAL wanted";
    case _configKind::DECIMAL: return strValue == "." || strValue == "," ? nullptr : "\".\" or \",\" wanted";
    }
    return nullptr;
}

} // namespace

// Reads the file again line by line to tell the user, with the line number,
// about a line that is no key line and about keys or values the programs do
// not take. Returns CONFIG_RC_INVALID for a line that cannot be read as a key;
// unknown keys and values are warnings that leave the default in force.
static uint32_t _configCheckLinesOf(FILE* pfile, const char* pzcName)
{
    std::rewind(pfile);
    _configLines lines(pfile);
    uint32_t ulRc = 0;
    int iLine = 0;
    // Each key's line and value, so that a key given again names the line
    // whose value it replaces.
    struct _configSeen
    {
        std::string strKey, strValue;
        int iLine;
    };
    std::vector<_configSeen> vseen;
    while (char* pcLine = lines.next(&ulRc)) {
        // Counted before any test, so comments and empty lines count too and the number agrees
        // with what an editor shows.
        iLine++;
        const char* pzcHeader = nullptr;
        // Only the rows before the first header are checked, the same range that
        // _configReadSection takes when no section is named.
        if (_configIsHeader(pcLine, &pzcHeader))
            break;
        char* pcKey = nullptr;
        char* pcValue = nullptr;
        uint32_t ulRow = _configProcessRow(pcLine, &pcKey, &pcValue);
        if (ulRow == CONFIG_RC_COMMENT)
            continue;
        std::string strWhere = std::string(pzcName) + " line " + std::to_string(iLine);
        if (ulRow != 0) {
            omsgsFMTEDO(vrku432e);
            return orcFail(CONFIG_RC_INVALID, vrku347e, "read", strWhere.c_str(),
                           "neither a comment, a [section] nor key = value");
        }
        // A copy, since the value lies in the line buffer and the list of seen keys outlives it.
        std::string strValue = pcValue;
        const _configKey* pkey = nullptr;
        for (const _configKey& key : _akeys)
            if (std::strcmp(key.pzcKey, pcKey) == 0)
                pkey = &key;
        std::string strText;
        if (pkey == nullptr)
            strText = std::string(pcKey) + " (" + strWhere + ": no such key, line ignored)";
        else if (const char* pzcFault = _configValueFault(pkey->kind, strValue))
            strText =
                std::string(pcKey) + " = " + strValue + " (" + strWhere + ": " + pzcFault + ", the default is kept)";
        if (!strText.empty())
            omsgsFMTEDO(vrku487w, strText.c_str());
        // Unknown keys have had their warning and are not followed for repeats.
        if (pkey == nullptr)
            continue;
        auto it =
            std::find_if(vseen.begin(), vseen.end(), [&](const _configSeen& seen) { return seen.strKey == pcKey; });
        if (it == vseen.end()) {
            vseen.push_back({pcKey, strValue, iLine});
            continue;
        }
        std::string strEarlier = it->strKey + " = " + it->strValue + " (" + pzcName + " line " +
                                 std::to_string(it->iLine) + ": " + it->strKey + " is given again on line " +
                                 std::to_string(iLine) + ", whose value is taken)";
        omsgsFMTEDO(vrku487w, strEarlier.c_str());
        // The entry moves on to the newer line, so a third occurrence is reported against the
        // second and not the first.
        it->strValue = strValue;
        it->iLine = iLine;
    }
    return 0;
}

// The lines' texts are strings: memory that they cannot have fails the
// reading, as the file's own allocations do.
static uint32_t _configCheckLines(FILE* pfile, const char* pzcName) noexcept
{
    // The failure becomes a return code here so that configLoadConfig gets control back and can
    // free the name and close the file.
    try {
        return _configCheckLinesOf(pfile, pzcName);
    } catch (const std::bad_alloc&) {
        return orcNoMemory(CONFIG_RC_MEMORY, "READING THE CONFIGURATION");
    }
}

// Loads the main dictionary in two passes over one open file: the first checks and reports line by
// line, the second stores. pzcTopOrFile is the file itself when boFullName is set, otherwise the
// installation directory. Sections are not supported, so pzcSection must be null or empty.
uint32_t configLoadConfig(const char* pzcTopOrFile, const char* pzcSection, int boFullName)
{
    OASSERT(pzcSection == nullptr || pzcSection[0] == '\0');
    uint32_t ulRc = 0;
    char* pzcName = boFullName ? strdup(pzcTopOrFile) : _configJoin(pzcTopOrFile, "cfg", "db2zal.cfg");
    if (pzcName == nullptr)
        return orcNoMemory(CONFIG_RC_MEMORY, "READING THE CONFIGURATION");
    // The file is named with its path and the system's reason.
    FILE* pfile = toolsOpenBFile(pzcName, &ulRc, 1);
    if (pfile == nullptr) {
        std::free(pzcName);
        // A file that does not exist gets a code of its own, so callers can tell it from one that
        // is there but cannot be opened.
        return ulRc == TOOLS_RC_ERRNO + ENOENT ? CONFIG_RC_ABSENT : ulRc;
    }
    // Comes first because only this pass knows line numbers; an invalid line stops the load before
    // anything is stored.
    ulRc = _configCheckLines(pfile, pzcName);
    std::free(pzcName);
    if (ulRc != 0) {
        std::fclose(pfile);
        return ulRc;
    }
    // The check has moved the file on, and _configReadSection without a section name starts
    // wherever the file stands.
    std::rewind(pfile);
    ostrdict* pstrdict = _configReadSection(pfile, nullptr, &ulRc);
    std::fclose(pfile);
    if (ulRc == 0) {
        // Values handed out by configGetParam belong to the dictionary destroyed here, so pointers
        // kept from before a reload must not be used after it.
        if (gpstrdictConfig != nullptr)
            ostrdictDestroy(gpstrdictConfig);
        // May be null when the file had no keys; configGetParam then finds nothing, just as before
        // the first load.
        gpstrdictConfig = pstrdict;
    }
    OMSGS_TRACE("configuration loaded: %u keys, rc 0x%x\n", pstrdict != nullptr ? ostrdictGetCount(pstrdict) : 0u,
                ulRc);
    return ulRc;
}

// The result is the stored object, not a copy: the caller must not destroy it, and a change made
// to it is seen by later look-ups. Null means no dictionary or no such key.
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
    // An absent file ends here with CONFIG_RC_ABSENT and no message, and a dictionary loaded
    // earlier stays.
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
    // Joined in the same way as in _configReadExternalSections, with no separator; the two places
    // must change together or no key is found.
    std::string sKey = std::string(pzcSection != nullptr ? pzcSection : "") + pzcKey;
    // A longer name cannot have been stored, since the reader refuses it as an invalid line.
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
    // Cleared so that the getters answer null afterwards, a second call does nothing and the files
    // can be loaded again.
    gpstrdictConfig = nullptr;
    gpstrdictExternal = nullptr;
}

// Trims blanks and tabs off both ends of [*ppcStart, *ppcEnd).
static void _configTrimRange(const char** ppcStart, const char** ppcEnd)
{
    // Both loops stop when the ends meet, so a range of blanks only becomes empty and its ends
    // never cross.
    while (*ppcStart < *ppcEnd && (**ppcStart == ' ' || **ppcStart == '\t'))
        (*ppcStart)++;
    while (*ppcEnd > *ppcStart && ((*ppcEnd)[-1] == ' ' || (*ppcEnd)[-1] == '\t'))
        (*ppcEnd)--;
}

void configTellInstanceMissing(const char* pzcKey, const char* pzcInstance, const char* pzcExample)
{
    const ochar* pcharList = configGetParam(nullptr, pzcKey);
    // Takes no memory but the file name's: it follows a failure.
    char acHolds[320] = "THE KEY IS NOT THERE";
    // The precision limits the text by its stored length and to 256 bytes. With 10 bytes before
    // it, the closing quote and the terminator, that is 268 at most, so the 320 bytes hold it.
    if (pcharList != nullptr)
        std::snprintf(acHolds, sizeof acHolds, "IT HOLDS \"%.*s\"", std::clamp(pcharList->iSizeUsed, 0, 256),
                      ocharGetBuffer(pcharList));
    char* pzcCfg = configGetFileName();
    omsgsFMTEDO(vrku504i, pzcKey, pzcCfg != nullptr ? pzcCfg : "db2zal.cfg", pzcInstance, acHolds, pzcKey, pzcExample);
    std::free(pzcCfg);
}

// Searches a list of the form name:value,name:value. In "db1:/home/a, db2 : /home/b" the item db2
// gives "/home/b" with length 7. The result points into the list's own buffer and is not
// terminated, so *pulLen must be used. The first match wins, and an empty value gives a non-null
// pointer with length 0.
const char* configFindItemInLst(const ochar* pcharList, const char* pzcItem, size_t* pulLen)
{
    *pulLen = 0;
    if (pcharList == nullptr || pzcItem == nullptr)
        return nullptr;
    const char* pc = ocharGetBuffer(pcharList);
    const char* pcEnd = pc + pcharList->iSizeUsed;
    size_t ulItem = std::strlen(pzcItem);
    while (pc < pcEnd) {
        // The first colon ends the name and the value runs to the next comma, so a value may
        // itself hold colons.
        const char* pcColon = static_cast<const char*>(std::memchr(pc, ':', static_cast<size_t>(pcEnd - pc)));
        if (pcColon == nullptr)
            break;
        const char* pcComma =
            static_cast<const char*>(std::memchr(pcColon + 1, ',', static_cast<size_t>(pcEnd - pcColon - 1)));
        const char* pcValueEnd = pcComma != nullptr ? pcComma : pcEnd;
        const char* pcName = pc;
        const char* pcNameEnd = pcColon;
        _configTrimRange(&pcName, &pcNameEnd);
        // Lengths are compared first, so "db1" does not match the longer name "db10" and memcmp
        // stays inside both texts.
        if (static_cast<size_t>(pcNameEnd - pcName) == ulItem && std::memcmp(pcName, pzcItem, ulItem) == 0) {
            const char* pcValue = pcColon + 1;
            _configTrimRange(&pcValue, &pcValueEnd);
            *pulLen = static_cast<size_t>(pcValueEnd - pcValue);
            return pcValue;
        }
        if (pcComma == nullptr)
            break;
        pc = pcComma + 1;
    }
    return nullptr;
}

// The copying form of configFindItemInLst: the caller owns the new ochar, which takes the CCSID of
// the list.
ochar* configUseItemInLst(const ochar* pcharList, const char* pzcItem)
{
    size_t ulLen = 0;
    const char* pcValue = configFindItemInLst(pcharList, pzcItem, &ulLen);
    if (pcValue == nullptr)
        return nullptr;
    return ocharCreateFromFixed(pcValue, static_cast<int>(ulLen), pcharList->usCCSID);
}

// The stored value of a defaults key, upper-cased in place when asked; none
// when absent.
static const char* _configDefault(const char* pzcKey, bool boUpper)
{
    ochar* pchar = configGetParam(nullptr, pzcKey);
    if (pchar == nullptr)
        return nullptr;
    // This changes the value inside the dictionary, so configGetParam returns the upper-case text
    // from then on.
    if (boUpper)
        memupr(ocharGetBuffer(pchar), pchar->iSizeUsed);
    return ocharGetBuffer(pchar);
}

static bool _configBegins(const char* pzcValue, const char* pzcWord)
{
    // Only the front of the value is compared, so text after the word does not matter. The
    // comparison is by case, and callers that accept either case ask _configDefault for upper case
    // first.
    return std::strncmp(pzcValue, pzcWord, std::strlen(pzcWord)) == 0;
}

// YES gives "YES", NO gives "NO " in a 3-character field.
static void _configYesNo(const char* pzcKey, uint32_t ulId)
{
    // The parmlib field is written only for a recognized word; an absent key or another value
    // leaves what was there. Just three bytes are set, with no terminator.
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
    // "timestamp = c" is read as "C" and, with the prefix "S", gives "SC". For date and time the
    // prefix is empty, so the letter goes into the first byte.
    std::memcpy(pcField, pzcPrefix, ulPrefix);
    pcField[ulPrefix] = pzc[0];
}

static void _configMask()
{
    const char* pzc = _configDefault("mask", false);
    char* pcField = static_cast<char*>(parmGet(PARM_OPTUNL_ULMASK));
    if (pzc == nullptr || pcField == nullptr)
        return;
    // No mask is the beginning of another, so the order of the list does not affect which one
    // matches.
    static const char* const apzcMask[] = {"*.*", "*.0", "0.*", "00.*", "00.0", "0.0"};
    for (const char* pzcMask : apzcMask) {
        if (_configBegins(pzc, pzcMask)) {
            // The field has four bytes and the masks three or four, so "0.0" is stored as "0.0 "
            // with no remnant of an earlier, longer mask.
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
    // The sign always takes the first character of the value, but a field byte only when it is
    // "+", "-" or "P". The word is therefore looked for from the second character, while ulPos
    // follows what was really written.
    if (pzc[0] == '+' || pzc[0] == '-' || pzc[0] == 'P')
        pcField[ulPos++] = pzc[0];
    if (_configBegins(pzc + 1, "LEAD")) {
        std::memcpy(pcField + ulPos, "LEAD", 4);
        ulPos += 4;
        // "+LEAD." has the sign at 0 and LEAD at 1 to 4, so the decimal point is looked for at 5;
        // TRAIL is one letter longer, hence 6 below. The word has matched up to there, so this
        // reads at most the terminator.
        if (pzc[5] == '.' || pzc[5] == ',')
            pcField[ulPos] = pzc[5];
    } else if (_configBegins(pzc + 1, "TRAIL")) {
        std::memcpy(pcField + ulPos, "TRAIL", 5);
        ulPos += 5;
        if (pzc[6] == '.' || pzc[6] == ',')
            pcField[ulPos] = pzc[6];
    }
}

// Copies the defaults of the loaded configuration into parmlib fields. It needs configLoadConfig
// to have run; without a dictionary, no field is changed. An absent key or a value that is not
// recognized leaves its field as it was.
void configGetDefaultUserParam(const char* pzcSection)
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
    // This field is a 16-bit number and not text, so it is set directly instead of through the
    // character helpers.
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
        // The stored letter is not always the first of the word: ASCII already has "A", so ASIS is
        // kept as "T".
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

    // Read without upper-casing, which would do nothing for a point or a comma. Only the first
    // character counts, and anything else leaves the field alone.
    pzc = _configDefault("decimal_separator", false);
    char* pcDecimal = static_cast<char*>(parmGet(PARM_OPTDB2_DECIMSEP));
    if (pzc != nullptr && pcDecimal != nullptr && (pzc[0] == '.' || pzc[0] == ','))
        *pcDecimal = pzc[0];
}
