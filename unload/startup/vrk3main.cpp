// The run's end-of-run report, the help and version options, and the steps of
// a request once its task tree exists: the dispatch between control file and
// table, and the local execution (authorisation, control step, disconnection,
// run step), each later step only while the severity so far is 4 or less.
#include "vrk3main.h"
#include "vrk3main_int.h"

#include "oassert.h"
#include "omsgs.h"
#include "ofail.h"
#include "omsgs_table.h"
#include "osignal.h"
#include "vrkurun.h"
#include "vrk3db2util.h"
#include "vrk3args.h"
#include "vrk3stats.h"
#include "vrk3token.h"
#include "vrk3tools.h"
#include "vrk3udb.h"
#include "vrkatom.h"
#include "vrkctrl.h"
#include "vrktask.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/time.h>

OMSGS_MODULE("$IMAIN", nullptr);

namespace {

struct _mainHelpLine
{
    const char* pzcOption;
    int iTabs;
    const char* pzcText;
};

const _mainHelpLine _ahelp[] = {
    {"-c|--catn", 4, "specify catalog node number"},
    {"-d|--database database", 3, "specify a database name"},
    {"--debug", 5, "enable debug version execution"},
    {"-f|--file file", 4, "specify a control file (- for standard input)"},
    {"-h|--help", 4, "display this help"},
    {"-host|--hostname host", 3, "specify a host name"},
    {"-i|--instance instance", 3, "specify an instance name"},
    {"-l|--local", 4, "run on this host only, not on the other hosts of the instance"},
    {"-m|--message file", 3, "specify a message file"},
    {"-n|--noexecute", 4, "test control file syntax only"},
    {"-o|--output file", 3, "specify an output file"},
    {"-p|--password password", 3, "specify an UDB user password"},
    {"-part|--partition all|current|n,..,n", 1, "specify partitions"},
    {"-s|--standalone", 4, "standalone mode"},
    {"-t|--table table", 3, "specify a table name"},
    {"--traces", 4, "enable traces generation"},
    {"-u|--user user", 4, "specify an UDB user"},
    {"-v|--version", 4, "display the version"},
    {"--verbose", 4, "accepted; changes nothing in this build"},
    {"-w|--working-dir directory", 2, "specify the work directory"},
    {"-z|--zcredits", 4, "display the credits"},
};

// What the short table does not say: the request options and the files.
const char* const _pzcHelpNotes = "A run needs -f (a control file) or -t (one table). -t [schema.]table unloads\n"
                                  "the whole table as DELIMITED text to standard output, or into the file that\n"
                                  "-o names, its LOB values into LOB files beside it. Relative -f and OUTPUT\n"
                                  "names are taken under -w (default: the current directory). Messages go to\n"
                                  "standard error. TOPZAL names the installation directory.\n";

constexpr size_t MAIN_HELP_MAX = 2000;

} // namespace

void _mainGetReturnCode(uint32_t ulRc)
{
    toolsDestroyWorkingDir();
    configForgetControl();
    int iLevel = orcLevel(ulRc);
    if (iLevel > 4) {
        omsgsSetDefered(0);
        // A failure that no message explained still names its code's origin.
        if (iLevel >= 8 && !omsgsErrorIssued()) {
            char acWhy[80];
            std::snprintf(acWhy, sizeof acWhy, "return code 0x%x of component 0x%04x", ulRc, ulRc >> 16);
            omsgsFMTEDO(vrku347e, "run", "db2zal", acWhy);
        }
        omsgsFMTEDO(vrku366i, iLevel, ulRc);
    }
}

std::string _mainHelpText()
{
    std::string strText = "Zal Data Extractor ";
    strText += MAIN_VERSION;
    strText += " command line options:\n";
    for (const _mainHelpLine& line : _ahelp) {
        strText += '\t';
        strText += line.pzcOption;
        strText.append(static_cast<size_t>(line.iTabs), '\t');
        strText += line.pzcText;
        strText += '\n';
    }
    strText += '\n';
    strText += _pzcHelpNotes;
    OASSERT(strText.size() <= MAIN_HELP_MAX);
    return strText;
}

void _mainZALHelpOption()
{
    std::string strText = _mainHelpText();
    omsgsPrint(strText.data(), static_cast<uint32_t>(strText.size()));
}

void _mainZALVersionOption()
{
    omsgsFMTEDO(vrku414i, MAIN_VERSION);
}

uint32_t _mainExecuteUnload(vrkargs* pargs)
{
    OMSGS_TRACE_IN("_mainExecuteUnload");
    uint32_t ulRc = 0;
    if (pargs->boFile) {
        OMSGS_TRACE("main:ZALFileOption\n");
        ulRc = _mainZALFileOption(pargs);
    }
    if (pargs->boTable) {
        OMSGS_TRACE("main:ZALTableOption\n");
        ulRc = _mainZALTableOption(pargs);
    }
    OMSGS_TRACE_OUT("_mainExecuteUnload", ulRc);
    return ulRc;
}

uint32_t _mainInterrupted(uint32_t ulRc)
{
    static bool boSaid = false;
    int iSignal = osignalInterrupted();
    if (iSignal == 0)
        return ulRc;
    if (boSaid)
        return orcHigher(ulRc, MAIN_RC_INTERRUPTED);
    boSaid = true;
    char acWhy[64];
    std::snprintf(acWhy, sizeof acWhy, "interrupted by signal %d", iSignal);
    return orcHigher(ulRc, orcFail(MAIN_RC_INTERRUPTED, vrku347e, "run", "db2zal", acWhy));
}

uint32_t _mainExecuteLocal(vrkcontrol* pcontrol)
{
    OMSGS_TRACE_IN("_mainExecuteLocal");
    vrktask* ptaskGlobal = pcontrol->ptaskGlobal;
    statsTimeTrace("Before control Authorizations step");
    uint32_t ulRc = _mainControlAuth(ptaskGlobal);
    statsTimeTrace("After control Authorizations step");
    OMSGS_TRACE("_mainControlAuth = 0x%x\n", ulRc);
    if (orcLevel(ulRc) > 4) {
        OMSGS_TRACE_OUT("_mainExecuteLocal", ulRc);
        return ulRc;
    }

    // Step messages and the final figures belong to the run that the user
    // started, not to the runs it starts on other hosts (-l).
    vrkatom* patomLocal = vrktaskInheritedAtom(ptaskGlobal, TOKEN_LOCAL);
    bool boReport = patomLocal == nullptr || static_cast<int32_t>(vrkatomGetValue(patomLocal)) != EBCDIC_YES;

    struct timeval tvControlStart, tvRunEnd;
    char acStamp[STATS_STAMP_SIZE];
    statsRecupTime(&tvControlStart, acStamp);
    if (boReport)
        omsgsFMTEDO(vrku462i, acStamp);
    statsTimeTrace("Before control step");
    uint32_t ulStep = vrkcontrolControl(pcontrol);
    ulRc = orcHigher(ulRc, ulStep);
    statsTimeTrace("After control step");
    OMSGS_TRACE("vrkcontrolControl = 0x%x\n", ulStep);
    struct timeval tvNow;
    statsRecupTime(&tvNow, acStamp);
    if (boReport)
        omsgsFMTEDO(vrku463i, acStamp);

    // The connection is closed whatever the control step gave.
    statsTimeTrace("Before disconnect step");
    ulRc = orcHigher(ulRc, db2utilDisconnect(&ghenv, &ghdbc));
    statsTimeTrace("After disconnect step");
    vrktaskTrace(ptaskGlobal);

    if (orcLevel(ulRc) <= 4 && osignalInterrupted() == 0) {
        statsRecupTime(&tvNow, acStamp);
        if (boReport)
            omsgsFMTEDO(vrku464i, acStamp);
        statsTimeTrace("Before run step");
        ulStep = vrkurunRun(pcontrol);
        // Tables the control step left out (it named them) fail the run that
        // unloaded the others.
        ulRc = orcHigher(orcHigher(ulRc, ulStep), pcontrol->ulRcLeftOut);
        ulRc = _mainInterrupted(ulRc);
        statsTimeTrace("After run step");
        OMSGS_TRACE("vrkurunRun = 0x%x\n", ulStep);
        statsRecupTime(&tvRunEnd, acStamp);
        if (boReport)
            omsgsFMTEDO(vrku465i, acStamp);
        // Without its server the run's lines may be lost: it did not end well.
        if (orcLevel(ulRc) <= 4 && boReport && !omsgsServerGone())
            statsCalcul(1, &tvControlStart, &tvRunEnd);
    }
    ulRc = _mainInterrupted(ulRc);
    OMSGS_TRACE_OUT("_mainExecuteLocal", ulRc);
    return ulRc;
}
