// The option text of a remote run, read on both sides with the scanner and the
// option table of the unload program itself: the client seals the password
// in it; the daemon takes from it only the options it allows and builds the
// program's command line from them in one canonical spelling, so that no
// spelling the program would read (grouped short options, attached values,
// "=" forms, abbreviated long options) names a file the daemon chose itself.
#include "vrksocket.h"
#include "vrksocket_int.h"

#include "vrk3argtab.h"

#include <cstring>
#include <getopt.h>
#include <mutex>

namespace {

// The scanner keeps its state in globals.
std::mutex gmutexScanner;

// One option found: its value as the scanner returns it, the argument element
// it starts in, and its value (none for a flag).
struct _socketOption
{
    int iOption;
    int iElement;
    const char* pzcValue;
};

// The words of an option text, cut at blanks, behind a program name, as the
// daemon passes them to the program.
struct _socketWords
{
    std::string strText;
    std::vector<char*> vecArgv;

    explicit _socketWords(const char* pzcOptions) : strText(pzcOptions)
    {
        static char acProgram[] = "db2zal";
        vecArgv.push_back(acProgram);
        char* pcSave = nullptr;
        for (char* pzc = strtok_r(strText.data(), " ", &pcSave); pzc != nullptr; pzc = strtok_r(nullptr, " ", &pcSave))
            vecArgv.push_back(pzc);
        vecArgv.push_back(nullptr);
    }
    ~_socketWords() { _vSOCKETwipe(strText.data(), strText.size()); }
    int argc() const { return static_cast<int>(vecArgv.size()) - 1; }
};

// Scans the words in order, silently, and calls the procedure for each
// option; the procedure returns false to stop. Returns the element at which
// the scan stopped on something that is no known option with its value (an
// unknown or ambiguous option, a missing value, a word that is no option), or
// 0 when every word was read.
template <typename Proc>
int _iSOCKETscan(_socketWords& words, Proc proc)
{
    static const std::string strShort = std::string("+:") + VRKARGS_SHORT_OPTIONS;
    std::lock_guard<std::mutex> lock(gmutexScanner);
    int argc = words.argc();
    char** argv = words.vecArgv.data();
    optind = 0;
    opterr = 0;
    int iStopped = 0;
    for (;;) {
        int iElement = optind == 0 ? 1 : optind;
        int iOption = getopt_long_only(argc, argv, strShort.c_str(), gaoVrkargsOptions, nullptr);
        if (iOption == -1) {
            if (optind < argc)
                iStopped = optind;
            break;
        }
        if (iOption == '?' || iOption == ':') {
            iStopped = std::min(iElement, argc - 1);
            break;
        }
        if (!proc(_socketOption{iOption, iElement, optarg})) {
            iStopped = iElement;
            break;
        }
    }
    optind = 0;
    return iStopped;
}

// The long name of a scanner value (the first of synonyms).
const char* _pzcSOCKETlongName(int iOption)
{
    for (int i = 0; i < VRKARGS_OPTION_COUNT; i++)
        if (gaoVrkargsOptions[i].val == iOption)
            return gaoVrkargsOptions[i].name;
    return "";
}

} // namespace

int _iSOCKETsealOptions(const char* pzcOptions, const ptSOCKETsession* psession, std::string* pstrOut)
{
    _socketWords words(pzcOptions);
    // Where each element's password value starts, when it holds one.
    std::vector<long> vecSealAt(words.vecArgv.size(), -1);
    std::string strUser, strIdentity;
    _iSOCKETscan(words, [&](const _socketOption& option) {
        if (option.iOption == 'u' && option.pzcValue != nullptr)
            strUser = option.pzcValue;
        if (option.iOption == VRKARGS_OPT_IDENTITY && option.pzcValue != nullptr)
            strIdentity = option.pzcValue;
        if (option.iOption == 'p' && option.pzcValue != nullptr)
            for (int i = option.iElement; i < words.argc(); i++) {
                const char* pzc = words.vecArgv[static_cast<size_t>(i)];
                if (option.pzcValue >= pzc && option.pzcValue <= pzc + std::strlen(pzc))
                    vecSealAt[static_cast<size_t>(i)] = option.pzcValue - pzc;
            }
        return true;
    });
    pstrOut->clear();
    for (int i = 1; i < words.argc(); i++) {
        const char* pzcWord = words.vecArgv[static_cast<size_t>(i)];
        if (i > 1)
            pstrOut->push_back(' ');
        long lAt = vecSealAt[static_cast<size_t>(i)];
        if (lAt < 0) {
            pstrOut->append(pzcWord);
            continue;
        }
        std::string strSealed;
        if (_iSOCKETseal(psession, pzcWord + lAt, _strSOCKETsealBinding(strUser, strIdentity), &strSealed) != 0) {
            _vSOCKETwipe(pstrOut->data(), pstrOut->size());
            pstrOut->clear();
            return -1;
        }
        pstrOut->append(pzcWord, static_cast<size_t>(lAt));
        pstrOut->append(strSealed);
    }
    return 0;
}

int _iSOCKETreadRunOptions(const char* pzcOptions, const ptSOCKETsession* psession, _socketRunArgs* pargs)
{
    _socketWords words(pzcOptions);
    bool boBadPassword = false;
    std::string strSealed;
    // The author file holds one value a line: a line break inside one would
    // give the program another user or password.
    auto oneLine = [](const char* pzc) { return std::strpbrk(pzc, "\n\r") == nullptr; };
    int iStopped = _iSOCKETscan(words, [&](const _socketOption& option) {
        switch (option.iOption) {
        // The files of a run are the daemon's: message, output, control and
        // author file, and the directory that relative names are taken under.
        // A peer neither names another configuration for the program nor
        // sends the run on to a further host.
        case 'f':
        case 'm':
        case 'o':
        case 'w':
        case VRKARGS_OPT_AUTHOR:
        case VRKARGS_OPT_CFGFILE:
        case VRKARGS_OPT_HOST: return false;
        case 'u':
            pargs->boUser = true;
            pargs->strUser = option.pzcValue;
            return oneLine(option.pzcValue);
        case 'p':
            // Passwords come sealed under the connection's key, never clear;
            // they are opened once the user and identity they are bound to
            // are known.
            pargs->boPassword = true;
            strSealed = option.pzcValue;
            return true;
        case VRKARGS_OPT_IDENTITY:
            pargs->boIdentity = true;
            pargs->strIdentity = option.pzcValue;
            return true;
        default:
            std::string strOption = std::string("--") + _pzcSOCKETlongName(option.iOption);
            if (option.pzcValue != nullptr)
                strOption += std::string("=") + option.pzcValue;
            pargs->vecOptions.push_back(strOption);
            return true;
        }
    });
    if (iStopped == 0 && pargs->boPassword) {
        boBadPassword =
            psession == nullptr ||
            _iSOCKETunseal(psession, strSealed.c_str(), _strSOCKETsealBinding(pargs->strUser, pargs->strIdentity),
                           &pargs->strPassword) != 0 ||
            !oneLine(pargs->strPassword.c_str());
        _vSOCKETwipe(strSealed.data(), strSealed.size());
    }
    if (iStopped == 0 && !boBadPassword)
        return 0;
    pargs->strRefused = boBadPassword ? "--password" : words.vecArgv[static_cast<size_t>(iStopped)];
    return -1;
}

_socketRunArgs::~_socketRunArgs()
{
    _vSOCKETwipe(strPassword.data(), strPassword.size());
}
