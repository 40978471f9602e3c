// db2zal, the unload program: brings the services up in a fixed order, reads
// the command line twice, and carries out one request. Every end goes through
// one of four end paths that differ only in what was started, and exits with
// the level of the run's return-code word (orcLevel).
#include "oassert.h"
#include "ofail.h"
#include "ochar.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "osignal.h"
#include "othread.h"
#include "otools.h"
#include "vrk3db2util.h"
#include "vrkdb2dll.h"
#include "vrksocket.h"
#include "vrk3args.h"
#include "vrk3config.h"
#include "vrk3main.h"
#include "vrk3main_int.h"
#include "vrk3token.h"
#include "vrk3tools.h"
#include "vrktask.h"
#include "vrkucore.h"
#include "vrkurun.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <dirent.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

OMSGS_MODULE("$IMAIN", nullptr);

namespace {

// What the end paths release; static so that it outlives every step.
struct _mainRun
{
    vrkargs args;
    pid_t pidServer;
    ochar* pocharTrace;
    char* pzcBundlePath;
    // How far the start-up came: the end path that an exhausted memory takes.
    int iStage;
};

_mainRun _run{};

// The stages of the start-up that choose the end path.
constexpr int MAIN_STAGE_EARLY = 0;    // no message service yet
constexpr int MAIN_STAGE_MESSAGES = 1; // the service runs
constexpr int MAIN_STAGE_NETWORK = 2;  // the network start hook was called
constexpr int MAIN_STAGE_RUN = 3;      // deferred messages are out

void _mainRelease()
{
    if (_run.args.ptaskParmlib != nullptr) {
        vrktaskDestroy(_run.args.ptaskParmlib);
        _run.args.ptaskParmlib = nullptr;
    }
    vrkargsDelete(&_run.args);
    ocharDestroy(_run.pocharTrace);
    _run.pocharTrace = nullptr;
    std::free(_run.pzcBundlePath);
    _run.pzcBundlePath = nullptr;
    configDestroyModule();
    vrkucoreDestroyModule();
}

// Ends the message service; lines that it lost (a server that died or could
// not read its queue, a print output that took no more lines) fail the run,
// which its code says (the service told why on standard error, in the print
// output or in the system log).
uint32_t _mainEndMessages(uint32_t ulRc)
{
    int iServer = omsgsDestroyModule(_run.pidServer);
    if (iServer == 0 || orcLevel(ulRc) >= 8)
        return ulRc;
    ulRc = static_cast<uint32_t>(iServer);
    std::fprintf(stderr, vrku366i, orcLevel(ulRc), ulRc);
    return ulRc;
}

// A child still alive after the run's end holds the shared memory it
// inherited (a storage session's child outlives its parent by up to a second),
// so the program returns only when every process of the run has ended. The
// orphans of the run's processes come back to this one for that.
constexpr int kCHILDREN_END_MS = 5000;

void _mainAdoptOrphans()
{
    // Without it (an old kernel) the orphans go to init, as before.
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0)
        OMSGS_TRACE("No subreaper: %s\n", std::strerror(errno));
}

// What a process is doing, for the message that names it: its command name
// and where it waits, as far as /proc tells.
std::string _mainProcessText(int iPid)
{
    std::string strText;
    for (const char* pzcEntry : {"comm", "wchan"}) {
        std::string strPath = "/proc/" + std::to_string(iPid) + "/" + pzcEntry;
        char acLine[128] = "";
        FILE* pfile = std::fopen(strPath.c_str(), "r");
        if (pfile != nullptr) {
            if (std::fgets(acLine, sizeof acLine, pfile) == nullptr)
                acLine[0] = '\0';
            std::fclose(pfile);
        }
        acLine[std::strcspn(acLine, "\n")] = '\0';
        if (acLine[0] == '\0' || std::strcmp(acLine, "0") == 0)
            continue;
        strText += strText.empty() ? acLine : std::string(", waiting in ") + acLine;
    }
    return strText.empty() ? "unknown" : strText;
}

// Kills the children that are still there: they are listed by the thread that
// forked them. Each is named on standard error, the message service having
// ended. Whether one was killed.
bool _mainKillChildren()
{
    DIR* pdir = opendir("/proc/self/task");
    if (pdir == nullptr)
        return false;
    bool boKilled = false;
    while (struct dirent* pent = readdir(pdir)) {
        if (pent->d_name[0] == '.')
            continue;
        std::string strPath = std::string("/proc/self/task/") + pent->d_name + "/children";
        FILE* pfile = std::fopen(strPath.c_str(), "r");
        if (pfile == nullptr)
            continue;
        for (int iPid = 0; std::fscanf(pfile, "%d", &iPid) == 1;) {
            std::fprintf(stderr, vrku492w, iPid, _mainProcessText(iPid).c_str());
            boKilled |= kill(iPid, SIGKILL) == 0;
        }
        std::fclose(pfile);
    }
    closedir(pdir);
    return boKilled;
}

// Reaps every child left once the message server has ended (it is reaped by
// then): those that end by themselves within the bound, then the rest killed.
// Every step waits for the processes whose rows it needs, and one that ends
// without its code fails the run: what is left here does work that nobody
// waits for any more (an orphaned storage session, a library's helper), so
// killing it loses no row. It is still no clean end: the run's code is at
// least a warning.
[[nodiscard]] uint32_t _mainReapAll(uint32_t ulRc)
{
    for (int iWaited = 0;; iWaited += 10) {
        int iStatus = 0;
        pid_t pid = waitpid(-1, &iStatus, WNOHANG);
        if (pid > 0) {
            OMSGS_TRACE("Child %d reaped at the end (status 0x%x)\n", static_cast<int>(pid),
                        static_cast<unsigned>(iStatus));
            continue;
        }
        if (pid == -1 && errno == EINTR)
            continue;
        if (pid == -1)
            return ulRc; // no child left
        if (iWaited >= kCHILDREN_END_MS)
            break;
        struct timespec ts = {0, 10 * 1000 * 1000};
        nanosleep(&ts, nullptr);
    }
    bool boKilled = _mainKillChildren();
    while (waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
    }
    if (boKilled && orcHigher(ulRc, MAIN_RC_OUTLIVED) != ulRc) {
        ulRc = MAIN_RC_OUTLIVED;
        std::fprintf(stderr, vrku366i, orcLevel(ulRc), ulRc);
    }
    return ulRc;
}

// Reaps every child, then waits until the shared memory this process removed
// is gone: a reaped child's detach can come later, and a user's next command
// may start at once.
[[nodiscard]] uint32_t _mainReapChildren(uint32_t ulRc)
{
    ulRc = _mainReapAll(ulRc);
    (void)otoolsShmWaitGone(); // one still attached after the bound is traced, nothing is lost
    return ulRc;
}

// E0: the message service never started.
[[noreturn]] void _mainEnd0(uint32_t ulRc)
{
    omsgsFlushDefered();
    _mainGetReturnCode(ulRc);
    _mainRelease();
    ulRc = _mainReapChildren(ulRc);
    std::exit(orcLevel(ulRc));
}

// E1: the service runs, the network hooks were not called.
[[noreturn]] void _mainEnd1(uint32_t ulRc)
{
    omsgsFlushDefered();
    _mainGetReturnCode(ulRc);
    ulRc = _mainEndMessages(ulRc);
    _mainRelease();
    ulRc = _mainReapChildren(ulRc);
    std::exit(orcLevel(ulRc));
}

// E2: after the network start hook, before deferred messages were posted.
[[noreturn]] void _mainEnd2(uint32_t ulRc)
{
    omsgsFlushDefered();
    _mainGetReturnCode(ulRc);
    ulRc = _mainEndMessages(ulRc);
    _mainRelease();
    vSOCKETcloseServices();
    ulRc = _mainReapChildren(ulRc);
    std::exit(orcLevel(ulRc));
}

// E3: the ordinary end.
[[noreturn]] void _mainEnd3(uint32_t ulRc)
{
    ulRc = _mainInterrupted(ulRc);
    _mainGetReturnCode(ulRc);
    ulRc = _mainEndMessages(ulRc);
    _mainRelease();
    vSOCKETcloseServices();
    ulRc = _mainReapChildren(ulRc);
    std::exit(orcLevel(ulRc));
}

// The message service without configuration, to report an early failure.
[[nodiscard]] uint32_t _mainStartMinimal()
{
    return omsgsInitModule("/", getpid(), nullptr, nullptr, 1, &_run.pidServer, nullptr, nullptr, toolsGetWorkingDir(),
                           nullptr, nullptr);
}

// A failure before the message service: the run fails already, and without
// messages it still ends with its code.
[[noreturn]] void _mainFailEarly(uint32_t ulRc)
{
    (void)_mainStartMinimal();
    _mainEnd1(ulRc);
}

// Prints a text of its own on standard output and ends.
[[noreturn]] void _mainPrintAndExit(const std::string& strText)
{
    std::fwrite(strText.data(), 1, strText.size(), stdout);
    if (std::fflush(stdout) == 0)
        std::exit(0);
    std::fprintf(stderr, vrku347e, "write", "standard output", std::strerror(errno));
    std::exit(8);
}

// Help and version need no installation; a mistyped option or an empty
// command line is named before TOPZAL is looked at. Returns only when the
// command line asks for a run.
void _mainEarlyRequest(int argc, char** argv)
{
    switch (vrkargsEarlyRequest(argc, argv)) {
    case VRKARGS_EARLY_HELP: _mainPrintAndExit(_mainHelpText());
    case VRKARGS_EARLY_VERSION: {
        std::string strVersion = vrku414i;
        strVersion.replace(strVersion.find("%s"), 2, MAIN_VERSION);
        _mainPrintAndExit(strVersion);
    }
    case VRKARGS_EARLY_CREDITS: {
        std::string strCredits = vrk0000i;
        strCredits.replace(strCredits.find("%s"), 2, gpzcVrkargsCredits);
        _mainPrintAndExit(strCredits);
    }
    case VRKARGS_EARLY_EMPTY:
        omsgsFMTEDO(vrku324e);
        omsgsPrint(gpzcVrkargsUsage, static_cast<uint32_t>(std::strlen(gpzcVrkargsUsage)));
        _mainFailEarly(VRKARGS_RC_CONTROL);
    case VRKARGS_EARLY_UNKNOWN: _mainFailEarly(VRKARGS_RC_PARSE);
    default: break;
    }
}

// The installation directory that TOPZAL names; the program ends when it is
// unset or names no installation, which is told as such before a file of it
// is missed for another reason.
const char* _mainTopzal()
{
    const char* pzcTopzal = nullptr;
    uint32_t ulRc = configVerifyTopzal(&pzcTopzal);
    if (ulRc != 0) {
        omsgsFMTEDO(vrku400e);
        _mainFailEarly(ulRc);
    }
    if (uint32_t ulRcTop = configCheckInstallation(pzcTopzal); ulRcTop != 0)
        _mainFailEarly(ulRcTop);
    return pzcTopzal;
}

// A work directory that is not there would fail every file of the run, the
// last ones after the whole read: it is named before anything starts.
void _mainWorkingDirThere()
{
    const char* pzcDir = toolsGetWorkingDir();
    if (pzcDir == nullptr)
        return;
    struct stat st;
    int iStat = stat(pzcDir, &st);
    if (iStat == 0 && S_ISDIR(st.st_mode))
        return;
    std::string strDir = pzcDir;
    while (strDir.size() > 1 && strDir.back() == '/')
        strDir.pop_back();
    std::string strWhy = toolsGetError(iStat != 0 ? errno : ENOTDIR);
    strWhy += "; -w names the work directory, which must exist";
    omsgsFMTEDO(vrku347e, "stat", strDir.c_str(), strWhy.c_str());
    _mainFailEarly(VRKARGS_RC_PARSE);
}

// Memory refused to the standard containers of the program's own thread
// ends the run as any refused allocation does: told, on the end path of the
// stage it came to, its children reaped and its server stopped.
[[noreturn]] void _mainOutOfMemory()
{
    uint32_t ulRc = orcNoMemory(MAIN_RC_MEMORY, "RUNNING");
    switch (_run.iStage) {
    case MAIN_STAGE_EARLY: _mainFailEarly(ulRc);
    case MAIN_STAGE_MESSAGES: _mainEnd1(ulRc);
    case MAIN_STAGE_NETWORK: _mainEnd2(ulRc);
    default: _mainEnd3(ulRc);
    }
}

[[noreturn]] void _mainMain(int argc, char** argv)
{
    // Before any process or thread of the run: a pipe, FIFO or socket whose
    // reader leaves fails the write that meets it (EPIPE), which names its
    // file and fails the run, instead of killing the process that wrote.
    signal(SIGPIPE, SIG_IGN);
    // Initialising a default mutex cannot fail on Linux.
    (void)othreadInitPermissions();
    omsgsSetDefered(1);
    // Before any thread: what the run attached goes with its end.
    otoolsFixFutexTable();
    uint32_t ulRc = vrk3mainRegisterSlots();
    if (ulRc != 0)
        _mainFailEarly(ulRc);
    _mainAdoptOrphans();

    _mainEarlyRequest(argc, argv);
    const char* pzcTopzal = _mainTopzal();

    ulRc = vrkargsParse(&_run.args, argc, argv, 0);
    OMSGS_TRACE("main:argsParse working dir et cfg file: %i\n", ulRc);
    if (ulRc != 0)
        _mainFailEarly(ulRc);
    _mainWorkingDirThere();
    if (_run.args.boTraces)
        _run.pocharTrace = configReadFileTrace(pzcTopzal, _run.args.boDebug);

    ochar* pocharTraceCopy = _run.pocharTrace != nullptr ? ocharClone(_run.pocharTrace) : nullptr;
    // Before the message queue exists: an interrupt from here ends the run in
    // order instead of killing it with the queue and its server left behind.
    // The server, forked with interrupts held, puts handlers of its own in
    // place before it takes one.
    osignalInstall(vrkurunNameOpenFiles);
    ulRc = omsgsInitModule(pzcTopzal, getpid(), nullptr, pocharTraceCopy, 1, &_run.pidServer, nullptr, nullptr,
                           toolsGetWorkingDir(), _run.args.boIdentity ? _run.args.pocharIdentity : nullptr,
                           db2utilEndingProcDB2Server);
    if (ulRc != 0)
        _mainEnd0(orcFail(ulRc, vrku397e));
    _run.iStage = MAIN_STAGE_MESSAGES;
    ofailTestStop("messages");
    OMSGS_TRACE("main: version used %s\n", MAIN_VERSION);

    const char* pzcLocale = nullptr;
    ulRc = configSetLanguage(pzcTopzal, &pzcLocale, &_run.pzcBundlePath);
    OMSGS_TRACE("main:configSetLanguage : %i\n", ulRc);
    if (ulRc != 0)
        _mainEnd1(ulRc);
    omsgsInitLanguage(_run.pzcBundlePath, pzcLocale);

    if (_run.args.boCfgFile)
        ulRc = configLoadConfig(ocharGetBuffer(_run.args.pocharCfgFile), nullptr, 1);
    else
        ulRc = configLoadConfig(pzcTopzal, nullptr, 0);
    if (ulRc != 0) {
        // The file's own failure (its path, the reason or the line) is told
        // already; "not found" only where it is not there.
        if (ulRc == CONFIG_RC_ABSENT)
            omsgsFMTEDO(vrku399e);
        _mainEnd1(MAIN_RC_CONFIG);
    }
    iSOCKETstartServices();
    _run.iStage = MAIN_STAGE_NETWORK;

    ulRc = vrkargsParse(&_run.args, argc, argv, 1);
    OMSGS_TRACE("main:argsParse all : %i\n", ulRc);
    if (ulRc != 0)
        _mainEnd2(ulRc);
    if (_run.args.boExternal) {
        ulRc = configLoadExternal(pzcTopzal);
        if (ulRc == CONFIG_RC_ABSENT) {
            std::string strFile = std::string(pzcTopzal) + "/cfg/db2zal.external";
            omsgsFMTEDO(vrku347e, "stat", strFile.c_str(), "No such file or directory; --external reads it");
        }
        if (ulRc != 0)
            _mainEnd2(ulRc);
    }
    ocharDestroy(_run.pocharTrace);
    _run.pocharTrace = nullptr;
    omsgsFlushDefered();
    omsgsSetDefered(0);
    _run.iStage = MAIN_STAGE_RUN;

    if (_run.args.boHelp) {
        _mainZALHelpOption();
        _mainEnd3(0);
    }
    ulRc = vrkargsControl(&_run.args);
    OMSGS_TRACE("main:argsControl : %i\n", ulRc);
    if (ulRc != 0)
        _mainEnd3(ulRc);
    if (_run.args.boVersion) {
        _mainZALVersionOption();
        _mainEnd3(0);
    }

    if (!tokenInitKeyword())
        _mainEnd3(orcNoMemory(MAIN_RC_MEMORY, "NAMING THE KEYWORDS"));
    bool boBound = false;
    if (!_run.args.boRemoteHost) {
        _mainCreateParmlib(&_run.args);
        ulRc = vrkargsFillParms(&_run.args);
        OMSGS_TRACE("main:argsFillParms: 0x%x\n", ulRc);
        if (ulRc != 0)
            _mainEnd3(ulRc);
        if (!_run.args.boStandalone) {
            vrkdb2DllCreate();
            boBound = true;
        }
    }
    ulRc = _mainChangeUsers(&_run.args);
    OMSGS_TRACE("main:ChangeUsers: 0x%x\n", ulRc);
    if (ulRc != 0)
        _mainEnd3(ulRc);
    ulRc = _mainExecuteUnload(&_run.args);
    if (boBound)
        vrkdb2DllDestroy();
    OMSGS_TRACE("main:almost done : 0x%x\n", ulRc);
    _mainEnd3(ulRc);
}

} // namespace

[[nodiscard]] int main(int argc, char** argv)
{
    try {
        _mainMain(argc, argv);
    } catch (const std::bad_alloc&) {
        _mainOutOfMemory();
    }
}
