// The command line of db2zal: both passes of getopt_long_only over one option
// table, the value checks of the second pass, the checks between options, the
// partition set, the author file and the command line sent to another host.
// Wherever an argument must be located (the password to mask, the options a
// remote request leaves out) the same scanner finds it, so every spelling that
// the scanner accepts (-pX, -p X, --password=X, -pass X ...) is covered.
#include "vrk3args.h"
#include "vrk3args_int.h"

#include "vrk3argtab.h"
#include "vrk3config.h"

#include "oassert.h"
#include "obf.h"
#include "ofail.h"
#include "ochar.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "vrk3tools.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

OMSGS_MODULE("$ARGS", nullptr);

const char* const gpzcVrkargsCredits = "ZAL DATA EXTRACTOR FOR DB2 UDB, BY THE ZAL DEVELOPERS";

namespace {

// The leading ':' silences the first pass, which therefore permutes; the
// second pass's '+' stops it at the first word that is no option.
const std::string _strShortPass0 = std::string(":+") + VRKARGS_SHORT_OPTIONS;
const std::string _strShortPass1 = std::string("+") + VRKARGS_SHORT_OPTIONS;
// Scans of an already ordered command line made to locate arguments.
const std::string _strShortLocate = std::string("+:") + VRKARGS_SHORT_OPTIONS;

// Restarts the scanner on a new argument vector.
void _argsRestart()
{
    optind = 0;
    optarg = nullptr;
}

// Copies a value into a text field; a value that does not fit is refused with
// VRKU320E naming it (or the mask for a secret).
bool _argsStore(char* pcField, int iMax, const char* pzcValue, bool boSecret = false)
{
    size_t ulLen = std::strlen(pzcValue);
    if (ulLen > static_cast<size_t>(iMax)) {
        omsgsFMTEDO(vrku320e, boSecret ? VRKARGS_MASK : pzcValue);
        return false;
    }
    std::memcpy(pcField, pzcValue, ulLen + 1);
    return true;
}

// A new CCSID 850 string of the value; refused with VRKU320E beyond iMax.
bool _argsStoreOchar(ochar** ppochar, int iMax, const char* pzcValue)
{
    size_t ulLen = std::strlen(pzcValue);
    if (ulLen > static_cast<size_t>(iMax)) {
        omsgsFMTEDO(vrku320e, pzcValue);
        return false;
    }
    ochar* pochar = ocharCreateFromFixed(pzcValue, static_cast<int>(ulLen), OCHAR_CCSID_850);
    if (pochar == nullptr) {
        (void)orcNoMemory(0, "READING THE COMMAND LINE");
        return false;
    }
    ocharDestroy(*ppochar);
    *ppochar = pochar;
    return true;
}

bool _argsIsDigits(const char* pzc)
{
    for (; *pzc != '\0'; pzc++)
        if (*pzc < '0' || *pzc > '9')
            return false;
    return true;
}

void _argsUpper(char* pzc)
{
    toolsToupperStr(pzc, pzc, static_cast<int>(std::strlen(pzc)));
}

// A name that begins with a double quote must hold a second one; it then loses
// its first and last characters, case kept. Any other name is upper-cased.
bool _argsUnquote(char* pzcName, const char* pzcMessage)
{
    if (pzcName[0] != '"') {
        _argsUpper(pzcName);
        return true;
    }
    if (std::strchr(pzcName + 1, '"') == nullptr) {
        omsgsFMTEDO(pzcMessage, pzcName);
        return false;
    }
    size_t ulLen = std::strlen(pzcName);
    std::memmove(pzcName, pzcName + 1, ulLen - 2);
    pzcName[ulLen - 2] = '\0';
    return true;
}

// -t: [qualifier.]table.
bool _argsTable(vrkargs* pargs, const char* pzcValue)
{
    const char* pcDot = std::strchr(pzcValue, '.');
    if (pcDot == nullptr) {
        pargs->boTable = 1;
        return _argsStore(pargs->acTable, VRKARGS_NAME_MAX, pzcValue);
    }
    std::string strQualifier(pzcValue, static_cast<size_t>(pcDot - pzcValue));
    const char* pzcTable = pcDot + 1;
    if (strQualifier.empty() || *pzcTable == '\0') {
        omsgsFMTEDO(vrku370e, strQualifier.c_str(), pzcTable);
        return false;
    }
    pargs->boTable = 1;
    pargs->boQualifier = 1;
    if (!_argsStore(pargs->acQualifier, VRKARGS_NAME_MAX, strQualifier.c_str()))
        return false;
    _argsUpper(pargs->acQualifier);
    return _argsStore(pargs->acTable, VRKARGS_NAME_MAX, pzcTable);
}

// -c: decimal digits (empty gives 0) within a signed 32-bit number.
bool _argsCatalogNode(vrkargs* pargs, const char* pzcValue)
{
    if (!_argsIsDigits(pzcValue)) {
        omsgsFMTEDO(vrku459e);
        return false;
    }
    long long llValue = 0;
    for (const char* pc = pzcValue; *pc != '\0'; pc++) {
        llValue = llValue * 10 + (*pc - '0');
        if (llValue > INT32_MAX) {
            omsgsFMTEDO(vrku320e, pzcValue);
            return false;
        }
    }
    pargs->boCatalogNode = 1;
    pargs->iCatalogNode = static_cast<int32_t>(llValue);
    return true;
}

bool _argsHost(vrkargs* pargs, const char* pzcValue)
{
    char acLocal[101];
    if (toolsGetHostName(acLocal, sizeof acLocal) != 0)
        acLocal[0] = '\0';
    if (std::strcmp(acLocal, pzcValue) == 0)
        return true;
    if (!_argsStoreOchar(&pargs->pocharRemoteHost, VRKARGS_HOST_MAX, pzcValue))
        return false;
    pargs->boRemoteHost = 1;
    return true;
}

// Acts on one value of the first pass; false records an error.
bool _argsFirstPass(vrkargs* pargs, int iOption, const char* pzcValue)
{
    switch (iOption) {
    case 'w':
        pargs->boWorkingDir = 1;
        if (!pargs->boPlugin && toolsCreateWorkingDir(pzcValue) != 0)
            return false;
        return true;
    case VRKARGS_OPT_IDENTITY:
        pargs->boIdentity = 1;
        return _argsStoreOchar(&pargs->pocharIdentity, VRKARGS_HOST_MAX, pzcValue);
    case VRKARGS_OPT_PLUGIN:
        pargs->boPlugin = 1;
        toolsDestroyWorkingDir();
        return true;
    case VRKARGS_OPT_CFGFILE:
        // An alternative configuration is a privilege of installations that
        // put the marker file in place.
        if (access("/etc/db2zal.spy", F_OK) != 0)
            return true;
        pargs->boCfgFile = 1;
        return _argsStoreOchar(&pargs->pocharCfgFile, VRKARGS_FILE_MAX, pzcValue);
    case VRKARGS_OPT_TRACES: pargs->boTraces = 1; return true;
    case VRKARGS_OPT_DEBUG: pargs->boDebug = 1; return true;
    default: return true;
    }
}

// Acts on one value of the second pass; false records an error (its message
// has been issued).
bool _argsSecondPass(vrkargs* pargs, int iOption, const char* pzcValue, const char* pzcArgument)
{
    switch (iOption) {
    case 'c': return _argsCatalogNode(pargs, pzcValue);
    case 'd': pargs->boDatabase = 1; return _argsStore(pargs->acDatabase, VRKARGS_NAME_MAX, pzcValue);
    case 'f':
        pargs->boFile = 1;
        // "-" is standard input, as for most tools.
        return _argsStore(pargs->acFile, VRKARGS_NAME_MAX, std::strcmp(pzcValue, "-") == 0 ? "stdin" : pzcValue);
    case 'h': pargs->boHelp = 1; return true;
    case 'i': pargs->boInstance = 1; return _argsStore(pargs->acInstance, VRKARGS_NAME_MAX, pzcValue);
    case 'l': pargs->boLocal = 1; return true;
    case 'm': pargs->boMessage = 1; return _argsStore(pargs->acMessage, VRKARGS_NAME_MAX, pzcValue);
    case 'n': pargs->boNoExecute = 1; return true;
    case 'o': pargs->boOutput = 1; return _argsStoreOchar(&pargs->pocharOutput, VRKARGS_FILE_MAX, pzcValue);
    case 'p': pargs->boPassword = 1; return _argsStore(pargs->acPassword, VRKARGS_NAME_MAX, pzcValue, true);
    case 's': pargs->boStandalone = 1; return true;
    case 't': return _argsTable(pargs, pzcValue);
    case 'u': pargs->boUser = 1; return _argsStore(pargs->acUser, VRKARGS_NAME_MAX, pzcValue);
    case 'v': pargs->boVersion = 1; return true;
    case 'z': omsgsFMTEDO(vrk0000i, gpzcVrkargsCredits); return true;
    case VRKARGS_OPT_PART: pargs->boPart = 1; return _argsStore(pargs->acPart, VRKARGS_PART_MAX, pzcValue);
    case VRKARGS_OPT_VERBOSE: pargs->boVerbose = 1; return true;
    case VRKARGS_OPT_HOST: return _argsHost(pargs, pzcValue);
    case VRKARGS_OPT_EXTERNAL: pargs->boExternal = 1; return true;
    case VRKARGS_OPT_AUTHOR: return _vrkargsReadAuthor(pargs, pzcValue) == 0;
    case VRKARGS_OPT_DUMP_EMP: configSetDumpEmp(); return true;
    case VRKARGS_OPT_DUMP_DAT: configSetDumpDat(); return true;
    case VRKARGS_OPT_REMOTE_PARTS:
        pargs->boRemoteParts = 1;
        return _argsStore(pargs->acRemoteParts, VRKARGS_REMOTE_PARTS_MAX, pzcValue);
    case 'w':
    case VRKARGS_OPT_IDENTITY:
    case VRKARGS_OPT_PLUGIN:
    case VRKARGS_OPT_CFGFILE:
    case VRKARGS_OPT_TRACES:
    case VRKARGS_OPT_DEBUG: return true; // acted on in the first pass
    default: omsgsFMTEDO(vrku418e, pzcArgument); return false;
    }
}

// Every partition token must be decimal digits; empty tokens are skipped.
bool _argsCheckPart(const char* pzcList)
{
    if (std::strcmp(pzcList, "all") == 0 || std::strcmp(pzcList, "current") == 0)
        return true;
    for (const char* pc = pzcList; *pc != '\0'; pc++)
        if (*pc != ',' && (*pc < '0' || *pc > '9')) {
            omsgsFMTEDO(vrku323e);
            return false;
        }
    return true;
}

// One option found by a locating scan: the argument element it starts in, the
// element after its value, its value and whether it came as a long option.
struct _argsFound
{
    int iOption;
    int iStart;
    int iEnd;
    const char* pzcValue;
    bool boLong;
};

// Scans an ordered command line silently and calls the procedure for every
// option found; stops at the first word that is no option. The scanner is
// left restarted.
template <typename Proc>
void _argsLocate(int argc, char** argv, Proc proc)
{
    _argsRestart();
    while (true) {
        int iStart = optind == 0 ? 1 : optind;
        int iLong = -1;
        int iOption = getopt_long_only(argc, argv, _strShortLocate.c_str(), gaoVrkargsOptions, &iLong);
        if (iOption == -1)
            break;
        proc(_argsFound{iOption, iStart, optind, optarg, iLong >= 0});
    }
    _argsRestart();
}

// How much of an argument element a left-out option leaves: the element's
// first kept characters (0: all of it goes). A short option that ends a
// cluster ("-nf ctl") keeps the letters before it.
int _argsKeptLength(char** argv, const _argsFound& found, int iElement)
{
    if (found.boLong || iElement != found.iStart)
        return 0;
    const char* pzcElement = argv[iElement];
    size_t ulLen = std::strlen(pzcElement);
    size_t ulOption; // position of the option letter
    if (found.pzcValue >= pzcElement && found.pzcValue <= pzcElement + ulLen)
        ulOption = static_cast<size_t>(found.pzcValue - pzcElement) - 1;
    else
        ulOption = ulLen - 1;
    return ulOption > 1 ? static_cast<int>(ulOption) : 0;
}

} // namespace

char* _vrkargsMaskedLine(int argc, char** argv, char* pcBuffer, uint32_t ulSize)
{
    OASSERT(ulSize > 0);
    // Where each password value starts: its element and offset.
    std::string strLine;
    std::vector<int> aiMaskAt(static_cast<size_t>(argc), -1);
    _argsLocate(argc, argv, [&](const _argsFound& found) {
        if (found.iOption != 'p' || found.pzcValue == nullptr)
            return;
        for (int i = found.iStart; i < found.iEnd && i < argc; i++) {
            const char* pzc = argv[i];
            if (found.pzcValue >= pzc && found.pzcValue <= pzc + std::strlen(pzc))
                aiMaskAt[i] = static_cast<int>(found.pzcValue - pzc);
        }
    });
    for (int i = 0; i < argc; i++) {
        if (i > 0)
            strLine += ' ';
        if (aiMaskAt[i] >= 0) {
            strLine.append(argv[i], static_cast<size_t>(aiMaskAt[i]));
            strLine += VRKARGS_MASK;
        } else {
            strLine += argv[i];
        }
    }
    size_t ulCopy = std::min(strLine.size(), static_cast<size_t>(ulSize - 1));
    std::memcpy(pcBuffer, strLine.data(), ulCopy);
    pcBuffer[ulCopy] = '\0';
    return pcBuffer;
}

void _vrkargsGetRemoteArgs(vrkargs* pargs, int argc, char** argv)
{
    // Kept characters of each element: -1 all, 0 none, else a prefix.
    std::vector<int> aiKept(static_cast<size_t>(argc), -1);
    bool boHostSeen = false;
    _argsLocate(argc, argv, [&](const _argsFound& found) {
        switch (found.iOption) {
        // The files and directories of this host stay here: the daemon gives
        // a run its own, and refuses a run that names any.
        case 'f':
        case 'm':
        case 'o':
        case 'w':
        case VRKARGS_OPT_CFGFILE:
        case VRKARGS_OPT_AUTHOR:
        // The run step names the partitions of each host it sends a run to.
        case VRKARGS_OPT_REMOTE_PARTS: break;
        case VRKARGS_OPT_HOST:
            if (pargs->boRemoteHost)
                boHostSeen = true;
            break;
        default: return;
        }
        for (int i = found.iStart; i < found.iEnd && i < argc; i++)
            aiKept[i] = _argsKeptLength(argv, found, i);
    });
    std::string strArgs;
    for (int i = 1; i < argc; i++) {
        if (aiKept[i] == 0)
            continue;
        strArgs += ' ';
        if (aiKept[i] < 0)
            strArgs += argv[i];
        else
            strArgs.append(argv[i], static_cast<size_t>(aiKept[i]));
    }
    if (pargs->boAuthor) {
        strArgs += " -u ";
        strArgs += pargs->acUser;
        strArgs += " -p ";
        strArgs += pargs->acPassword;
    }
    if (!boHostSeen)
        strArgs += " -l";
    strArgs += " --identity ";
    ochar* pochar = nullptr;
    if (strArgs.size() <= OCHAR_VARCHAR_MAX)
        pochar = ocharCreateFromFixed(strArgs.data(), static_cast<int>(strArgs.size()), OCHAR_CCSID_850);
    // The password may be in it: the copy is wiped before it is released.
    explicit_bzero(strArgs.data(), strArgs.size());
    if (pargs->pocharRemoteArgs != nullptr) {
        explicit_bzero(ocharGetBuffer(pargs->pocharRemoteArgs),
                       static_cast<size_t>(pargs->pocharRemoteArgs->iSizeUsed));
        ocharDestroy(pargs->pocharRemoteArgs);
    }
    pargs->pocharRemoteArgs = pochar;
}

uint32_t _vrkargsReadAuthor(vrkargs* pargs, const char* pzcName)
{
    uint32_t ulRc = 0;
    int iFd = toolsOpenFile(pzcName, &ulRc, 0, 0);
    if (iFd == -1)
        return 0;
    // The file holds a password: only a private regular file of the real user
    // is trusted (and removed), never one that others could read or replace.
    struct stat st;
    if (fstat(iFd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0 ||
        st.st_nlink != 1) {
        close(iFd);
        return orcFail(VRKARGS_RC_PARSE, vrku347e, "open", pzcName, toolsGetError(EACCES));
    }
    FILE* pfile = fdopen(iFd, "r");
    if (pfile == nullptr) {
        int iErr = errno;
        close(iFd);
        return orcFail(VRKARGS_RC_PARSE, vrku347e, "fdopen", pzcName, std::strerror(iErr));
    }
    char acLine[2][VRKARGS_AUTHOR_LINE_MAX + 3];
    int iLines = 0;
    bool boTooLong = false;
    for (; iLines < 2 && std::fgets(acLine[iLines], sizeof acLine[iLines], pfile) != nullptr; iLines++) {
        size_t ulLen = std::strlen(acLine[iLines]);
        if (ulLen > 0 && acLine[iLines][ulLen - 1] == '\n')
            acLine[iLines][--ulLen] = '\0';
        if (ulLen > static_cast<size_t>(VRKARGS_AUTHOR_LINE_MAX))
            boTooLong = true;
    }
    char* pzcFull = toolsGetFilename(pzcName);
    // The file is private to the user (checked above): one that cannot be
    // removed stays so, and the credentials it gave are still good for the run.
    // Only the file checked goes, whatever the user put at its name since.
    (void)toolsRemoveOpenedFile(pzcFull != nullptr ? pzcFull : pzcName, fileno(pfile));
    std::free(pzcFull);
    std::fclose(pfile);

    uint32_t ulResult = 0;
    if (boTooLong) {
        ulResult = orcFail(VRKARGS_RC_PARSE, vrku320e, VRKARGS_MASK);
    } else if (iLines < 2) {
        ulResult = orcFail(VRKARGS_RC_PARSE, vrku326e);
    } else {
        std::memcpy(pargs->acUser, acLine[0], std::strlen(acLine[0]) + 1);
        std::memcpy(pargs->acPassword, acLine[1], std::strlen(acLine[1]) + 1);
        pargs->boUser = 1;
        pargs->boPassword = 1;
        pargs->boAuthor = 1;
    }
    explicit_bzero(acLine, sizeof acLine);
    return ulResult;
}

uint32_t vrkargsParse(vrkargs* pargs, int argc, char** argv, int iPass)
{
    OMSGS_TRACE_IN("vrkargsParse");
    OASSERT(pargs != nullptr && (iPass == 0 || iPass == 1));
    if (iPass == 1) {
        if (omsgsIsSelected("$ARGS")) {
            char acLine[1024];
            OMSGS_TRACE("Command line -> <%s>\n", _vrkargsMaskedLine(argc, argv, acLine, sizeof acLine));
        }
        pargs->boFile = pargs->boQualifier = pargs->boTable = pargs->boVersion = 0;
        pargs->boDatabase = pargs->boHelp = pargs->boInstance = pargs->boMessage = 0;
        pargs->boPart = pargs->boNoExecute = pargs->boOutput = pargs->boPassword = 0;
        pargs->boUser = pargs->boLocal = pargs->boVerbose = pargs->boRemoteHost = 0;
        pargs->boCatalogNode = pargs->boStandalone = pargs->boExternal = pargs->boAuthor = 0;
        pargs->boRemoteParts = 0;
    }

    _argsRestart();
    const char* pzcShort = iPass == 0 ? _strShortPass0.c_str() : _strShortPass1.c_str();
    uint32_t ulRc = 0;
    while (ulRc == 0) {
        int iArgument = optind == 0 ? 1 : optind;
        int iOption = getopt_long_only(argc, argv, pzcShort, gaoVrkargsOptions, nullptr);
        if (iOption == -1) {
            if (iPass == 1 && optind < argc) {
                // A word without an option, before any -f: most often a
                // control file named without it, so the command that would
                // take it is shown.
                std::string strWord = argv[optind];
                if (!pargs->boFile)
                    strWord += std::string(" (a word without an option; a control file is named with -f: db2zal -f ") +
                               argv[optind] + ")";
                ulRc = orcFail(VRKARGS_RC_PARSE, vrku018e, strWord.c_str());
            }
            break;
        }
        if (iOption == '?') {
            // The first pass is silent: an unknown option is named once, here.
            ulRc = iPass == 0 ? orcFail(VRKARGS_RC_PARSE, vrku418e, iArgument < argc ? argv[iArgument] : "")
                              : VRKARGS_RC_PARSE;
            break;
        }
        const char* pzcValue = optarg != nullptr ? optarg : "";
        if (iPass == 0) {
            if (iOption != ':' && !_argsFirstPass(pargs, iOption, pzcValue))
                ulRc = VRKARGS_RC_PARSE;
        } else if (!_argsSecondPass(pargs, iOption, pzcValue, iArgument < argc ? argv[iArgument] : "")) {
            ulRc = VRKARGS_RC_PARSE;
        }
    }
    _argsRestart();

    if (iPass == 0) {
        OMSGS_TRACE_OUT("vrkargsParse", ulRc);
        return ulRc;
    }
    if (pargs->boMessage) {
        char* pzcFull = toolsGetFilename(pargs->acMessage);
        // A name that cannot be taken keeps the print output open now, where
        // the lines still go; the run stops before it does anything.
        if (pzcFull == nullptr) {
            ulRc = orcNoMemory(VRKARGS_RC_MESSAGE_FILE, "NAMING THE MESSAGE FILE");
        } else if (omsgsInitMessageFileName(pzcFull) != 0) {
            int iErr = errno;
            ulRc = orcFail(VRKARGS_RC_MESSAGE_FILE, vrku347e, "open", pzcFull, std::strerror(iErr));
        }
        std::free(pzcFull);
    }
    if (ulRc == 0 && pargs->boTable && !_argsUnquote(pargs->acTable, vrku321e))
        ulRc = VRKARGS_RC_PARSE;
    if (ulRc == 0 && pargs->boDatabase && !_argsUnquote(pargs->acDatabase, vrku322e))
        ulRc = VRKARGS_RC_PARSE;
    if (ulRc == 0 && pargs->boPart && !_argsCheckPart(pargs->acPart))
        ulRc = VRKARGS_RC_PARSE;
    if (ulRc == 0 && pargs->boRemoteParts) {
        obf* pbf = _vrkargsParseRemoteParts(pargs->acRemoteParts);
        if (pbf == nullptr)
            ulRc = orcFail(VRKARGS_RC_PARSE, vrku323e);
        else
            obfDestroy(pbf);
    }
    if (ulRc == 0 && pargs->boFile && !pargs->boLocal)
        _vrkargsGetRemoteArgs(pargs, argc, argv);
    OMSGS_TRACE_OUT("vrkargsParse", ulRc);
    return ulRc;
}

const char* const gpzcVrkargsUsage =
    "db2zal needs one of: -f FILE (a control file, - for standard input), -t [SCHEMA.]TABLE (one table), "
    "-v (the version); db2zal --help lists every option\n";

int vrkargsEarlyRequest(int argc, char** argv)
{
    if (argc <= 1)
        return VRKARGS_EARLY_EMPTY;
    bool boHelp = false, boVersion = false, boCredits = false, boRequest = false, boAuthor = false;
    std::string strUnknown, strMissing;
    _argsRestart();
    while (strUnknown.empty()) {
        int iOption = getopt_long_only(argc, argv, _strShortLocate.c_str(), gaoVrkargsOptions, nullptr);
        if (iOption == -1)
            break;
        if (iOption == '?') {
            // A short letter is in optopt; a long word is the element just passed.
            if (optopt != 0)
                strUnknown = std::string("-") + static_cast<char>(optopt);
            else
                strUnknown = argv[optind > 0 ? optind - 1 : 0];
        }
        // The last word of the line, an option whose value is missing.
        if (iOption == ':')
            strMissing = argv[optind > 0 ? optind - 1 : 0];
        if (!strMissing.empty())
            break;
        boHelp |= iOption == 'h';
        boAuthor |= iOption == VRKARGS_OPT_AUTHOR;
        boVersion |= iOption == 'v';
        boCredits |= iOption == 'z';
        // An author file is read (and removed) by the ordinary path alone.
        boRequest |= iOption == 'f' || iOption == 't' || iOption == VRKARGS_OPT_AUTHOR;
    }
    _argsRestart();
    if (!strMissing.empty())
        return orcFail(VRKARGS_EARLY_UNKNOWN, vrku503e, strMissing.c_str());
    if (!strUnknown.empty()) {
        strUnknown += " (db2zal --help lists the options)";
        return orcFail(VRKARGS_EARLY_UNKNOWN, vrku418e, strUnknown.c_str());
    }
    if (boHelp && !boAuthor)
        return VRKARGS_EARLY_HELP;
    if (boVersion && !boRequest)
        return VRKARGS_EARLY_VERSION;
    if (boCredits && !boRequest)
        return VRKARGS_EARLY_CREDITS;
    return VRKARGS_EARLY_NONE;
}

uint32_t vrkargsControl(const vrkargs* pargs)
{
    int iMandatory = pargs->boFile + pargs->boVersion + pargs->boTable;
    const char* pzcMessage = nullptr;
    if (iMandatory == 0)
        pzcMessage = vrku324e;
    else if (iMandatory > 1)
        pzcMessage = vrku325e;
    else if (pargs->boUser != pargs->boPassword)
        pzcMessage = vrku326e;
    else if (pargs->boNoExecute && !pargs->boFile)
        pzcMessage = vrku327e;
    else if (pargs->boTable && pargs->boRemoteHost)
        pzcMessage = vrku369e;
    else if (pargs->boStandalone && pargs->boUser)
        pzcMessage = vrku460e;
    if (pzcMessage == nullptr)
        return 0;
    omsgsFMTEDO(pzcMessage);
    if (pzcMessage == vrku324e)
        omsgsPrint(gpzcVrkargsUsage, static_cast<uint32_t>(std::strlen(gpzcVrkargsUsage)));
    if (pzcMessage == vrku325e) {
        // Which of them this command line gives, "-f and -t" or "-f, -t and -v".
        std::vector<const char*> vpzc;
        for (const auto& [boGiven, pzcOption] :
             {std::pair{pargs->boFile, "-f"}, std::pair{pargs->boTable, "-t"}, std::pair{pargs->boVersion, "-v"}})
            if (boGiven)
                vpzc.push_back(pzcOption);
        std::string strLine = "db2zal takes one of -f, -t and -v; this command line gives ";
        for (size_t ul = 0; ul < vpzc.size(); ul++)
            strLine += std::string(ul == 0 ? "" : ul + 1 == vpzc.size() ? " and " : ", ") + vpzc[ul];
        strLine += "\n";
        omsgsPrint(strLine.c_str(), static_cast<uint32_t>(strLine.size()));
    }
    return VRKARGS_RC_CONTROL;
}

const char* vrkargsGetQualifier(const vrkargs* pargs)
{
    return pargs->boQualifier ? pargs->acQualifier : nullptr;
}

obf* _vrkargsParsePart(const vrkargs* pargs, const void* pvNodes, int iNodes, int iEntrySize)
{
    obf* pbf = obfCreate(VRKARGS_PART_BITS);
    if (pbf == nullptr)
        return nullptr;
    if (!pargs->boPart || std::strcmp(pargs->acPart, "all") == 0)
        return pbf;
    if (std::strcmp(pargs->acPart, "current") == 0) {
        if (pvNodes == nullptr || iNodes == 0)
            return pbf;
        char acLocal[101];
        if (toolsGetHostName(acLocal, sizeof acLocal) != 0)
            acLocal[0] = '\0';
        const unsigned char* pucEntry = static_cast<const unsigned char*>(pvNodes);
        for (int i = 0; i < iNodes; i++, pucEntry += iEntrySize) {
            int32_t iPartition;
            std::memcpy(&iPartition, pucEntry, sizeof iPartition);
            const char* pzcHost = reinterpret_cast<const char*>(pucEntry + sizeof iPartition);
            if (strncmp(pzcHost, acLocal, static_cast<size_t>(iEntrySize) - sizeof iPartition) != 0)
                continue;
            if (iPartition < 0 || iPartition >= static_cast<int32_t>(VRKARGS_PART_BITS)) {
                obfDestroy(pbf);
                return nullptr;
            }
            obfSet(pbf, static_cast<uint32_t>(iPartition));
        }
        return pbf;
    }
    // Digits only (checked by the scan); a long token is out of range too.
    const char* pc = pargs->acPart;
    while (*pc != '\0') {
        if (*pc == ',') {
            pc++;
            continue;
        }
        uint32_t ulValue = 0;
        for (; *pc >= '0' && *pc <= '9'; pc++) {
            ulValue = ulValue * 10 + static_cast<uint32_t>(*pc - '0');
            if (ulValue >= VRKARGS_PART_BITS) {
                obfDestroy(pbf);
                return nullptr;
            }
        }
        obfSet(pbf, ulValue);
    }
    return pbf;
}

obf* _vrkargsParseRemoteParts(const char* pzcList)
{
    obf* pbf = obfCreate(VRKARGS_PART_BITS);
    if (pbf == nullptr)
        return nullptr;
    obfClearAll(pbf);
    const char* pc = pzcList;
    // A number below VRKARGS_PART_BITS; none for anything else.
    auto number = [&pc](uint32_t* pulValue) {
        if (*pc < '0' || *pc > '9')
            return false;
        uint32_t ulValue = 0;
        for (; *pc >= '0' && *pc <= '9'; pc++) {
            ulValue = ulValue * 10 + static_cast<uint32_t>(*pc - '0');
            if (ulValue >= VRKARGS_PART_BITS)
                return false;
        }
        *pulValue = ulValue;
        return true;
    };
    for (;;) {
        uint32_t ulFirst = 0, ulLast = 0;
        if (!number(&ulFirst))
            break;
        ulLast = ulFirst;
        if (*pc == '-') {
            pc++;
            if (!number(&ulLast) || ulLast < ulFirst)
                break;
        }
        for (uint32_t ul = ulFirst; ul <= ulLast; ul++)
            obfSet(pbf, ul);
        if (*pc == '\0')
            return pbf;
        if (*pc++ != ',')
            break;
    }
    obfDestroy(pbf);
    return nullptr;
}

void vrkargsDelete(vrkargs* pargs)
{
    if (pargs->pocharRemoteArgs != nullptr)
        explicit_bzero(ocharGetBuffer(pargs->pocharRemoteArgs),
                       static_cast<size_t>(pargs->pocharRemoteArgs->iSizeUsed));
    ocharDestroy(pargs->pocharOutput);
    ocharDestroy(pargs->pocharIdentity);
    ocharDestroy(pargs->pocharRemoteHost);
    ocharDestroy(pargs->pocharCfgFile);
    ocharDestroy(pargs->pocharRemoteArgs);
    pargs->pocharOutput = pargs->pocharIdentity = pargs->pocharRemoteHost = nullptr;
    pargs->pocharCfgFile = pargs->pocharRemoteArgs = nullptr;
    explicit_bzero(pargs->acPassword, sizeof pargs->acPassword);
}
