// The run step's driver: gathers the run parameters, registers the converter
// tables, checks the LOAD options, then runs the UNLOAD tasks in order, each by
// group of SELECTs (containers) or by partition (backup image), and starts one
// remote run per other host that an output clause names. Runs in the main
// process on one thread; workers get copies of these records by fork.
#include "vrkurun.h"
#include "vrkurun_int.h"

#include "oassert.h"
#include "ofail.h"
#include "obf.h"
#include "ochaine.h"
#include "ochar.h"
#include "olist.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "orc.h"
#include "vrk3db2util.h"
#include "vrk3ficcont.h"
#include "vrk3token.h"
#include "vrk3tools.h"
#include "vrk3udb.h"
#include "vrkatom.h"
#include "vrkctrl.h"
#include "vrkrload.h"
#include "vrktask.h"
#include "vrkucore.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

OMSGS_MODULE("$URUN", nullptr);

// Node states of the remote marking.
constexpr int32_t NODE_IDLE = 0;
// A node leaves NODE_IDLE when an output clause needs its host, becoming NODE_START or
// NODE_DUPLICATE, and _vrkurunStartRemotes then moves either state to NODE_DONE. Nothing returns
// to idle, which is what limits a host to one remote run across the UNLOADs.
constexpr int32_t NODE_START = 1;     // a remote run starts from this node
constexpr int32_t NODE_DUPLICATE = 2; // its host already has a remote run
// Covers duplicates as well as started nodes, so a node in this state may have no record in the
// remote table.
constexpr int32_t NODE_DONE = 3;

// ---------------------------------------------------------------------------
// Run parameters.

vrkurunParam* _vrkurunCreateParam(vrkcontrol* pcontrol, uint32_t* pulRc)
{
    // The texts, the node table and the asked-partitions bitmap taken from this task are borrowed:
    // _vrkurunDestroyParam does not free them, so the task must outlive the record.
    vrktask* ptaskGlobal = pcontrol->ptaskGlobal;
    // The PARMLIB task of a local run always holds these.
    int32_t iLocal = vrktaskInheritedInt(ptaskGlobal, TOKEN_LOCAL, EBCDIC_NO);
    int32_t iNbCpu = vrktaskInheritedInt(ptaskGlobal, TOKEN_NBCPU, 1);
    // The processor count stands in for a missing task limit. With TOKEN_NBCPU 8 and no
    // TOKEN_MAXTASK, both worker caps below become 8; with neither token they become 1.
    int32_t iMaxTask = vrktaskInheritedInt(ptaskGlobal, TOKEN_MAXTASK, iNbCpu);
    ochar* pcharInstanceUser = vrktaskInheritedText(ptaskGlobal, TOKEN_INSTANCE_USER);
    ochar* pcharArgs = vrktaskInheritedText(ptaskGlobal, TOKEN_ARGS);
    int32_t iNbNode = vrktaskInheritedInt(ptaskGlobal, TOKEN_NODES_NB, 0);
    vrkatom* patomNodes = vrktaskInheritedAtom(ptaskGlobal, TOKEN_NODES);
    // The default of 0 nodes is not acceptable here: the node state table is sized by this count
    // and indexed by node number.
    OASSERT(patomNodes != NULL && iNbNode > 0);

    auto* purunParam = static_cast<vrkurunParam*>(calloc(1, sizeof(vrkurunParam)));
    if (purunParam == nullptr) {
        OMSGS_TRACE("No memory for the run parameters\n");
        *pulRc = VRKURUN_RC_MEMORY;
        return nullptr;
    }
    purunParam->pcontrol = pcontrol;
    purunParam->iLocal = iLocal;
    purunParam->iMaxTaskGrpSel = iMaxTask;
    purunParam->iMaxTaskPart = iMaxTask;
    purunParam->iNbCpu = iNbCpu;
    purunParam->pcharInstanceUser = pcharInstanceUser;
    purunParam->pcharArgs = pcharArgs;
    purunParam->iNbNode = iNbNode;
    purunParam->anode = reinterpret_cast<db2utilNodeEntry*>(vrkatomGetValue(patomNodes));
    char acHost[100] = {};
    // An unknown host name is not fatal by itself; it becomes an empty text.
    if (toolsGetHostName(acHost, sizeof acHost) != 0)
        acHost[0] = '\0';
    purunParam->pcharHost = ocharCreateFromFixed(acHost, static_cast<int>(std::strlen(acHost)), 850);
    purunParam->ptaskBackup = vrktaskFirstSubTask(ptaskGlobal, TOKEN_BACKUP);
    vrkatom* patomAsked = vrktaskInheritedAtom(ptaskGlobal, TOKEN_REMOTE_PARTS);
    // Null means that no particular partitions were asked for, and the check below is skipped.
    purunParam->pbfAsked = patomAsked != nullptr ? reinterpret_cast<const obf*>(vrkatomGetValue(patomAsked)) : nullptr;
    // A remote run that reached a host of other partitions (a name or an
    // address that leads elsewhere) stops before it quiesces or writes
    // anything: those partitions are another run's.
    *pulRc = purunParam->pbfAsked != nullptr ? _vrkurunCheckAskedParts(purunParam, purunParam->pbfAsked) : 0;
    // The server start waits for the partition check, so a run that landed on the wrong host
    // leaves DB2 untouched.
    if (*pulRc == 0) {
        uint32_t ulRc = 0;
        purunParam->iDb2Server = db2utilStartDB2Server(ptaskGlobal, &ulRc);
        *pulRc = ulRc;
    }
    // Tested after the server start, so the record goes back to the caller together with the error
    // code. The caller must still destroy it, because that is where the server is stopped.
    if (purunParam->pcharHost == nullptr && *pulRc == 0)
        *pulRc = VRKURUN_RC_MEMORY;
    if (*pulRc == 0) {
        purunParam->boUseNetName = vrktaskInheritedInt(ptaskGlobal, TOKEN_USENETNAME, EBCDIC_NO) == EBCDIC_YES ? 1 : 0;
        purunParam->boRemote = 0;
        // Zeroed memory puts each node in NODE_IDLE, which relies on that constant being 0.
        purunParam->aiNodeState = static_cast<int32_t*>(calloc(static_cast<size_t>(iNbNode), sizeof(int32_t)));
        if (purunParam->aiNodeState == nullptr) {
            OMSGS_TRACE("No memory for %d node states\n", iNbNode);
            *pulRc = VRKURUN_RC_MEMORY;
            // The creation has failed already; the release only frees.
            (void)_vrkurunDestroyParam(purunParam);
            return nullptr;
        }
    }
    // A non-null result does not mean success: the caller has to look at *pulRc, and aiNodeState
    // is still null when an earlier step failed.
    return purunParam;
}

// Accepts null and records whose creation stopped halfway. The returned word is that of the server
// stop, so the caller should merge it into its own.
uint32_t _vrkurunDestroyParam(vrkurunParam* purunParam)
{
    if (purunParam == nullptr)
        return 0;
    if (purunParam->pcharHost != nullptr)
        ocharDestroy(purunParam->pcharHost);
    // Must come before the record is freed, since both arguments are read from it.
    uint32_t ulRc = db2utilStopDB2Server(purunParam->iDb2Server, purunParam->pcontrol->ptaskGlobal);
    free(purunParam->aiNodeState);
    free(purunParam);
    return ulRc;
}

// ---------------------------------------------------------------------------
// Partitions of a host.

// The set's partitions as "n" and "n-m" joined by ','.
static std::string _vrkurunPartsText(const std::vector<bool>& vecParts)
{
    std::string str;
    for (size_t ul = 0; ul < vecParts.size(); ul++) {
        if (!vecParts[ul])
            continue;
        // Extends a run of set bits as far as it goes. Partitions 0, 1, 2 and 5 give "0-2,5": the
        // first pass takes 0 to 2, the next one finds 5 alone and writes no dash.
        size_t ulLast = ul;
        while (ulLast + 1 < vecParts.size() && vecParts[ulLast + 1])
            ulLast++;
        if (!str.empty())
            str += ',';
        str += std::to_string(ul);
        if (ulLast > ul)
            str += '-' + std::to_string(ulLast);
        // Resumes at the end of the run; the loop's own increment then steps past it, so no
        // partition is written twice.
        ul = ulLast;
    }
    return str;
}

// Builds the list that the remote child sends along with its run. _vrkurunCheckAskedParts applies
// the same rule about partition numbers, and the two must stay in step or a correct host would be
// refused.
std::string _vrkurunHostParts(const vrkurunParam* purunParam, const char* pzcHost)
{
    std::vector<bool> vecParts(static_cast<size_t>(std::max(purunParam->iNbNode, 0)));
    for (int32_t i = 0; i < purunParam->iNbNode; i++) {
        const db2utilNodeEntry& node = purunParam->anode[i];
        // An entry counts only when its partition number equals its index, because the text is
        // made from indexes.
        vecParts[static_cast<size_t>(i)] = node.iPartition == i && std::strcmp(node.acHost, pzcHost) == 0;
    }
    return _vrkurunPartsText(vecParts);
}

uint32_t _vrkurunCheckAskedParts(const vrkurunParam* purunParam, const obf* pbfAsked)
{
    // The larger of the two sizes is used, so a partition known to one side alone still shows up
    // as a difference. A bitmap of 4 bits against 6 nodes compares 6 positions, with 4 and 5 taken
    // as not asked.
    size_t ulBits = std::max<size_t>(obfGetSize(pbfAsked), static_cast<size_t>(std::max(purunParam->iNbNode, 0)));
    std::vector<bool> vecAsked(ulBits), vecHeld(ulBits);
    for (size_t ul = 0; ul < ulBits; ul++) {
        vecAsked[ul] = ul < obfGetSize(pbfAsked) && obfGet(pbfAsked, static_cast<uint32_t>(ul));
        // The index can run past the node table when the bitmap is larger, so the entry is read
        // only after _vrkurunHasNode has accepted it.
        vecHeld[ul] = _vrkurunHasNode(purunParam, static_cast<uint32_t>(ul), 1) &&
                      purunParam->anode[ul].iPartition == static_cast<int32_t>(ul);
    }
    // The sets must be equal, not merely overlap: asked 0-1 against held 0-2 fails just as a
    // missing partition does.
    if (vecAsked == vecHeld)
        return 0;
    std::string strAsked = _vrkurunPartsText(vecAsked), strHeld = _vrkurunPartsText(vecHeld);
    const char* pzcHost = purunParam->pcharHost != nullptr ? ocharGetBuffer(purunParam->pcharHost) : "";
    return orcFail(VRKURUN_RC_OTHER_PARTS, vrku501e, pzcHost, strAsked.empty() ? "NONE" : strAsked.c_str(),
                   strHeld.empty() ? "NONE" : strHeld.c_str());
}

// ---------------------------------------------------------------------------
// Remote marking.

// Node i needs a remote run: the first node of its host starts it, the others
// of the same host wait as duplicates.
static void _vrkurunMarkRemote(vrkurunParam* purunParam, int32_t i)
{
    purunParam->boRemote = 1;
    // Provisional: the loop below turns it into NODE_DUPLICATE if the host already has a starter.
    purunParam->aiNodeState[i] = NODE_START;
    for (int32_t j = 0; j < purunParam->iNbNode; j++) {
        if (j == i)
            continue;
        int32_t iState = purunParam->aiNodeState[j];
        // Duplicates need no test of their own, since a host with a duplicate also has a node in
        // one of these two states. With nodes 1 and 2 on one host, marking 1 gives NODE_START,
        // then marking 2 finds it and gives NODE_DUPLICATE.
        if ((iState == NODE_START || iState == NODE_DONE) &&
            std::strcmp(purunParam->anode[j].acHost, purunParam->anode[i].acHost) == 0) {
            purunParam->aiNodeState[i] = NODE_DUPLICATE;
            return;
        }
    }
}

uint32_t _vrkurunInitRemoteParam(vrkurunParam* purunParam, olist* plistOutput)
{
    // When false, the clauses are still walked but no node is marked, so the run starts no others.
    bool boUser = purunParam->iLocal == EBCDIC_NO;
    for (auto* pout = static_cast<udbOutFile*>(plistOutput->pitemTop); pout != nullptr; pout = pout->next) {
        uint32_t ulKind = pout->ulFlags & (UDB_OUT_CURRENT_HOST | UDB_OUT_REMOTE_HOST | UDB_OUT_NAMED_HOST);
        if (ulKind == UDB_OUT_CURRENT_HOST)
            continue;
        if (ulKind == UDB_OUT_REMOTE_HOST) {
            for (int32_t i = 0; i < purunParam->iNbNode; i++) {
                const db2utilNodeEntry& node = purunParam->anode[i];
                if (node.acHost[0] == '\0' || !_vrkurunInItem(pout->pbfParts, static_cast<uint32_t>(i)))
                    continue;
                // A node marked by an earlier clause, SELECT or UNLOAD keeps its state; marking it
                // again could start its host a second time.
                if (boUser && (node.usFlags & DB2UTIL_NODE_REMOTE) && purunParam->aiNodeState[i] == NODE_IDLE)
                    _vrkurunMarkRemote(purunParam, i);
            }
            continue;
        }
        // The three host kinds exclude each other, so a clause with none of them or with several
        // is a broken record.
        OASSERT(ulKind == UDB_OUT_NAMED_HOST);
        if (!boUser || pout->pcharHostName == nullptr || _vrkurunIsThisHost(purunParam, pout->pcharHostName))
            continue;
        const char* pcName = ocharGetBuffer(pout->pcharHostName);
        int iLen = pout->pcharHostName->iSizeUsed;
        // Trailing blanks are not part of the name: a used size of 8 holding five letters and
        // three blanks is compared as 5 characters.
        while (iLen > 0 && pcName[iLen - 1] == ' ')
            iLen--;
        bool boFound = false;
        for (int32_t i = 0; i < purunParam->iNbNode; i++) {
            const char* pcHost = purunParam->anode[i].acHost;
            // Equal lengths are required first, so a name that is just the beginning of a host
            // name does not match, and memcmp stays within both texts.
            if (pcHost[0] == '\0' || std::strlen(pcHost) != static_cast<size_t>(iLen) ||
                std::memcmp(pcHost, pcName, static_cast<size_t>(iLen)) != 0)
                continue;
            // Set before the state is looked at, so a host that is already marked still counts as
            // known.
            boFound = true;
            if (purunParam->aiNodeState[i] == NODE_IDLE)
                _vrkurunMarkRemote(purunParam, i);
        }
        if (!boFound)
            return orcFail(VRKURUN_RC_UNKNOWN_HOST, vrku438e, pout->pcharHostName->iSizeUsed, pcName);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// The record of one UNLOAD.

vrkurunUnload* _vrkurunCreateUnload(vrkcontrol* pcontrol, vrktask* ptaskUnload, vrkurunParam* purunParam,
                                    uint32_t* pulRc)
{
    int32_t iHighest = _vrkurunHighestPartition(purunParam);
    auto* purunUnload = static_cast<vrkurunUnload*>(calloc(1, sizeof(vrkurunUnload)));
    if (purunUnload == nullptr) {
        OMSGS_TRACE("No memory for the record of an UNLOAD\n");
        *pulRc = VRKURUN_RC_MEMORY;
        return nullptr;
    }
    purunUnload->pcontrol = pcontrol;
    purunUnload->ptaskUnload = ptaskUnload;
    purunUnload->purunParam = purunParam;
    purunUnload->ptaskBackup = vrktaskFirstSubTask(ptaskUnload, TOKEN_BACKUP);
    uint32_t ulRc = 0;
    // A BACKUP subtask alone decides the mode. Containers are gathered only without one, since the
    // table parts of a backup run read from the image instead.
    if (purunUnload->ptaskBackup != nullptr)
        purunUnload->iMode = VRKURUN_BY_PART;
    else {
        purunUnload->iMode = VRKURUN_BY_GRPSEL;
        ulRc = _vrkurunGetContainers(purunUnload, ptaskUnload, iHighest);
    }
    if (ulRc == 0) {
        purunUnload->plistGrpSel = _vrkurunCreateGrpSelList(purunUnload, iHighest, &ulRc);
        if (ulRc != 0) {
            *pulRc = ulRc;
            // The record was zeroed at creation, so members not yet built are null and the release
            // can run at this early stage.
            _vrkurunDestroyUnload(purunUnload);
            return nullptr;
        }
    }
    if (ulRc == 0) {
        vrktaskCursor cursor;
        vrktaskCursorInit(&cursor, ptaskUnload, vrktaskTokenName(TOKEN_SELECT), 1);
        for (vrktask* ptask = vrktaskCursorGet(&cursor); ptask != nullptr; ptask = vrktaskCursorNext(&cursor)) {
            if (vrktaskIsInvalid(ptask))
                continue;
            vrkatom* patom = vrktaskInheritedAtom(ptask, TOKEN_OUTPUT);
            auto* plist = patom != nullptr ? reinterpret_cast<olist*>(vrkatomGetValue(patom)) : nullptr;
            if (plist == nullptr)
                continue;
            // Marks accumulate in the run parameters, not in this record, so SELECTs and UNLOADs
            // that name the same host share one remote run.
            ulRc = _vrkurunInitRemoteParam(purunParam, plist);
            if (ulRc != 0) {
                *pulRc = ulRc;
                _vrkurunDestroyUnload(purunUnload);
                return nullptr;
            }
        }
    }
    *pulRc = ulRc;
    // After a failure in _vrkurunGetContainers the record is returned with a non-zero code; the
    // caller destroys it in either case.
    return purunUnload;
}

void _vrkurunDestroyUnload(vrkurunUnload* purunUnload)
{
    if (purunUnload == nullptr)
        return;
    _vrkurunDestroyGrpSelList(purunUnload->plistGrpSel);
    if (purunUnload->pbfPart != nullptr)
        obfDestroy(purunUnload->pbfPart);
    // The lists refer to their descriptors without owning them.
    for (olist* plist : {purunUnload->plistPartContainers, purunUnload->plistLongContainers}) {
        if (plist == nullptr)
            continue;
        olistIterator it;
        olistIteratorInit(&it, plist);
        while (olistIteratorNext(&it))
            ficcontDestroy(static_cast<ficcontTBS*>(olistIteratorGetRef(&it)));
        olistDestroy(plist);
    }
    _vrkurunDestroySync(purunUnload->psync);
    free(purunUnload);
}

// ---------------------------------------------------------------------------
// Remote records.

vrkurunRemote* _vrkurunCreateRemote(vrkurunParam* purunParam, int32_t iNode, uint32_t* pulRc)
{
    auto* premote = static_cast<vrkurunRemote*>(calloc(1, sizeof(vrkurunRemote)));
    if (premote == nullptr) {
        *pulRc = VRKURUN_RC_MEMORY;
        return nullptr;
    }
    premote->psync = _vrkurunCreateSync(VRKURUN_SYNC_PROCESS, 1, pulRc);
    // The record is returned without its sync or host fields. The code in *pulRc keeps the caller
    // from forking with it, and the final collection frees it.
    if (premote->psync == nullptr)
        return premote;
    const db2utilNodeEntry& node = purunParam->anode[iNode];
    // Points into the node table, which must therefore outlive the record.
    premote->pcHost = node.acHost;
    // The net name serves for the connection only; pcHost remains the name used in messages and
    // for the partition list. An empty net name falls back to the host name.
    premote->pcConnect = purunParam->boUseNetName && node.acNetName[0] != '\0' ? node.acNetName : node.acHost;
    premote->pcharArgs = purunParam->pcharArgs;
    premote->purunParam = purunParam;
    return premote;
}

void _vrkurunDestroyRemote(vrkurunRemote* premote, uint32_t* pulRc)
{
    // Slots of duplicate nodes are null and end here.
    if (premote == nullptr)
        return;
    if (premote->psync != nullptr) {
        // Only the record's own sync reaps its child: no one else waits for it.
        while (premote->psync->iNbRunning > 0)
            *pulRc = orcHigher(*pulRc, _vrkurunWaitSync(premote->psync, nullptr));
        _vrkurunDestroySync(premote->psync);
    }
    free(premote);
}

// ---------------------------------------------------------------------------
// The run step.

// The remote runs that the UNLOAD's output clauses asked for, started once
// per host; the table of remote records is made on first need.
[[nodiscard]] static uint32_t _vrkurunStartRemotes(vrkurunParam* purunParam, vrkurunRemote*** papremote, uint32_t ulRc)
{
    // Indexed by node number and kept for the whole run, so a later UNLOAD adds its hosts to the
    // same table.
    if (*papremote == nullptr) {
        *papremote =
            static_cast<vrkurunRemote**>(calloc(static_cast<size_t>(purunParam->iNbNode), sizeof(vrkurunRemote*)));
        if (*papremote == nullptr)
            return orcHigher(ulRc, VRKURUN_RC_MEMORY);
    }
    // Warnings up to level 4 let the starts go on. At a higher level the loop ends, and nodes not
    // yet reached keep NODE_START and have no record.
    for (int32_t i = 0; i < purunParam->iNbNode && orcLevel(ulRc) <= 4; i++) {
        if (purunParam->aiNodeState[i] == NODE_START) {
            // Set before the creation, so that a record whose start fails is still found and freed
            // by the collection in vrkurunRun.
            purunParam->aiNodeState[i] = NODE_DONE;
            uint32_t ulRcRemote = 0;
            (*papremote)[i] = _vrkurunCreateRemote(purunParam, i, &ulRcRemote);
            ulRc = orcHigher(ulRc, ulRcRemote);
            if (orcLevel(ulRc) <= 4)
                ulRc = orcHigher(ulRc, _vrkurunUnloadRemote((*papremote)[i]));
        } else if (purunParam->aiNodeState[i] == NODE_DUPLICATE)
            purunParam->aiNodeState[i] = NODE_DONE;
    }
    return ulRc;
}

uint32_t vrkurunRun(vrkcontrol* pcontrol)
{
    OASSERT(pcontrol != NULL && pcontrol->ptaskGlobal != NULL);
    vrktask* ptaskGlobal = pcontrol->ptaskGlobal;
    OASSERT(ptaskGlobal->pchaineSubTask != NULL);

    uint32_t ulRc = 0;
    vrkurunParam* purunParam = _vrkurunCreateParam(pcontrol, &ulRc);
    if (ulRc == 0)
        ulRc = vrkrloadControlTaskGlobal(ptaskGlobal);

    vrkurunRemote** apremote = nullptr;
    if (ulRc == 0) {
        vrktaskCursor cursor;
        vrktaskCursorInit(&cursor, ptaskGlobal, vrktaskTokenName(TOKEN_UNLOAD), 1);
        for (vrktask* ptask = vrktaskCursorGet(&cursor); ptask != nullptr; ptask = vrktaskCursorNext(&cursor)) {
            // An UNLOAD without subtasks has nothing to select and is passed over.
            if (ptask->pchaineSubTask == nullptr || ptask->pchaineSubTask->iItemCount <= 0)
                continue;
            // Prepared also after a failure, so that its messages still appear.
            uint32_t ulRcUnload = 0;
            vrkurunUnload* purunUnload = _vrkurunCreateUnload(pcontrol, ptask, purunParam, &ulRcUnload);
            ulRc = orcHigher(ulRc, ulRcUnload);
            // Remote runs are forked before the local work of the same UNLOAD, so the two overlap.
            // boRemote stays set for later UNLOADs, which then start just the nodes newly marked.
            if (orcLevel(ulRc) <= 4 && purunParam->iLocal == EBCDIC_NO && purunParam->boRemote)
                ulRc = _vrkurunStartRemotes(purunParam, &apremote, ulRc);
            if (orcLevel(ulRc) <= 4 && purunUnload != nullptr)
                ulRc = orcHigher(ulRc, purunUnload->iMode == VRKURUN_BY_GRPSEL ? _vrkurunUnloadByGrpSel(purunUnload)
                                                                               : _vrkurunUnloadByPart(purunUnload));
            // Possible at this point because both drivers wait for their children before they
            // return. Remote records do not depend on this one.
            _vrkurunDestroyUnload(purunUnload);
        }
    }
    // Remote runs worked beside the local UNLOADs; they are collected here.
    if (apremote != nullptr) {
        // Blocks until each remote child has ended and merges its word into the result. It has to
        // precede the release of the run parameters, which hold the node states.
        for (int32_t i = 0; i < purunParam->iNbNode; i++)
            if (purunParam->aiNodeState[i] == NODE_DONE)
                _vrkurunDestroyRemote(apremote[i], &ulRc);
        free(apremote);
    }
    // The shortage was merely traced where it occurred; the message for the user is issued once,
    // here.
    if (ulRc == VRKURUN_RC_MEMORY)
        ulRc = orcFail(ulRc, vrku430e);
    ulRc = orcHigher(ulRc, vrkrloadcloseFic());
    // Null means that the creation ran out of memory and has already released what it held.
    if (purunParam != nullptr)
        ulRc = orcHigher(ulRc, _vrkurunDestroyParam(purunParam));
    OMSGS_TRACE("Run step ends with 0x%x\n", static_cast<unsigned>(ulRc));
    return ulRc;
}
