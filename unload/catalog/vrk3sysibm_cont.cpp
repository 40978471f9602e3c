// Containers of one tablespace on every partition an unload asks for: the
// database's directory on each partition (locally or through the daemon of
// the partition's host), then the tablespace's record of SQLSPCS.1 there.
// Main process, before any fork.
#include "vrk3sysibm.h"

#include "ofail.h"
#include "orc.h"
#include "oassert.h"
#include "obf.h"
#include "ochar.h"
#include "olist.h"
#include "ofail.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "vrk3db2util.h"
#include "vrk3ficcont.h"
#include "vrk3sqlcat.h"
#include "vrk3token.h"
#include "vrk3tools.h"
#include "vrk3udb.h"
#include "vrkatom.h"
#include "vrksocket.h"
#include "vrktask.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

// Builds the list of tablespace descriptors for an unload by visiting the slots of the task's node
// table that the partition set asks for. On each one the database's subdirectory is looked up
// first, then joined to the partition's path, and the tablespace's descriptor is read from there.
// Remote partitions go through a daemon test before each of these two requests. A failed look-up
// ends the walk, while a partition that cannot be found is only noted and the walk goes on.
// Whatever the walk allocates hangs from one Held record, so that the public entry point can
// release it when memory runs out.
OMSGS_MODULE("$SYSIBM", nullptr);

namespace {

std::string _text(const ochar* pchar)
{
    if (pchar == nullptr)
        return {};
    // A negative iSizeUsed is taken as 0, since -1 cast to size_t would ask for the largest
    // possible length. The length is explicit, so the buffer needs no terminator.
    return std::string(ocharGetBuffer(pchar), static_cast<size_t>(std::max(pchar->iSizeUsed, 0)));
}

// The daemon of the host does not answer: say why; the partition is skipped.
void _daemonFailure(int iCode, const db2utilNodeEntry& entry, int iSlot, const char* pzcError)
{
    // strnlen keeps the copy inside acHost even when the name fills the array and leaves no
    // terminating zero.
    std::string strHost(entry.acHost, strnlen(entry.acHost, sizeof entry.acHost));
    vSOCKETtellTestFailure(iCode, strHost.c_str(), pzcError);
    OMSGS_TRACE("Error daemon for node %d (rc = 0x%x, %s)\n", iSlot, static_cast<unsigned>(iCode),
                pzcError != nullptr ? pzcError : "");
}

// An asked partition whose containers cannot be found: its rows would be
// missing from a run that otherwise succeeds, so it is an error naming the
// partition and its host.
uint32_t _partSkipped(const ochar* pcharTbs, const std::string& strDb, const db2utilNodeEntry& entry,
                      const char* pzcHost)
{
    // For tablespace TS1, partition 3 and host hostb this reads "TS1 (PARTITION 3 ON HOST hostb)",
    // and takes the place of the plain tablespace name in the message.
    std::string strWhere =
        _text(pcharTbs) + " (PARTITION " + std::to_string(entry.iPartition) + " ON HOST " + pzcHost + ")";
    return orcFail(SYSIBM_RC_PART_SKIPPED, vrku343e, strWhere.c_str(), strDb.c_str());
}

// Asked before every remote request. A non-zero code is reported here, so a caller that gets false
// only has to treat the partition as skipped.
bool _daemonAnswers(const ochar* pcharHost, const db2utilNodeEntry& entry, int iSlot)
{
    char* pzcError = nullptr;
    std::string strHost = _text(pcharHost);
    int iCode = iSOCKETtestDaemon(strHost.c_str(), &pzcError);
    // The error text is the network module's, not ours to free.
    if (iCode != 0)
        _daemonFailure(iCode, entry, iSlot, pzcError);
    return iCode == 0;
}

// Clears the caller's pointer after the release. The cleanup in sysibmGetContainers runs over the
// same pointers and would otherwise release them twice.
void _release(ochar** ppchar)
{
    ocharDestroy(*ppchar);
    *ppchar = nullptr;
}

// The overload for plain C strings, which go back through std::free instead of ocharDestroy; the
// pointer's type picks the right one.
void _release(char** ppzc)
{
    std::free(*ppzc);
    *ppzc = nullptr;
}

// What the look-up holds while names are built in standard strings, so that
// memory running out there releases it.
struct Held
{
    // Held has no destructor: on a normal return the list simply passes to the caller, and only
    // the bad_alloc handler destroys it.
    olist* plist = nullptr;
    char* pzcBase = nullptr;
    char* pzcRealDb = nullptr;
    ochar* pcharHost = nullptr;
    ochar* pcharPath = nullptr;
    char* pzcSub = nullptr;
};

olist* _getContainers(vrktask* ptask, const ochar* pcharTbs, obf* pbfParts, uint32_t* prc, Held* pheld)
{
    OMSGS_TRACE("Starting getting containers\n");
    *prc = 0;
    if (pbfParts == nullptr) {
        vrkatom* patom = vrktaskInheritedAtom(ptask, TOKEN_PART);
        // The literal is never null, so the condition depends on the pointer alone and the text
        // merely labels the assertion.
        OASSERT("PART_TK Missing" && patom != NULL);
        pbfParts = patom->value.pbf;
    }
    vrkatom* patomDb = vrktaskInheritedAtom(ptask, TOKEN_DBNAME);
    OASSERT("DBNAME_TK Missing" && patomDb != NULL);
    vrkatom* patomUser = vrktaskInheritedAtom(ptask, TOKEN_INSTANCE_USER);
    OASSERT("INSTANCE_USER_TK Missing" && patomUser != NULL);
    vrkatom* patomInst = vrktaskInheritedAtom(ptask, TOKEN_INSTANCE_NAME);
    OASSERT("INSTANCE_NAME_TK Missing" && patomInst != NULL);
    vrkatom* patomNet = vrktaskInheritedAtom(ptask, TOKEN_USENETNAME);
    bool boNetName = patomNet != nullptr && patomNet->value.i == EBCDIC_YES;
    vrkatom* patomPtk = vrktaskInheritedAtom(ptask, TOKEN_PTK006);
    bool boPtk006 = patomPtk != nullptr && patomPtk->value.i != 0;
    vrkatom* patomNodes = vrktaskInheritedAtom(ptask, TOKEN_NODES);
    vrkatom* patomNodesNb = vrktaskInheritedAtom(ptask, TOKEN_NODES_NB);
    auto* pentries = patomNodes != nullptr ? static_cast<db2utilNodeEntry*>(patomNodes->value.pv) : nullptr;
    // Without both the node table and its count there are no slots, and the loop below visits
    // nothing.
    int iSlots = patomNodesNb != nullptr && pentries != nullptr ? patomNodesNb->value.i : 0;

    const ochar* pcharDb = patomDb->value.pchar;
    const ochar* pcharUser = patomUser->value.pchar;
    std::string strDb = _text(pcharDb), strInst = _text(patomInst->value.pchar);
    // These names are references into Held, so a buffer is known to the bad_alloc handler as soon
    // as it is assigned.
    olist*& plist = pheld->plist;
    char*& pzcBase = pheld->pzcBase;
    char*& pzcRealDb = pheld->pzcRealDb;
    *prc = db2utilGetDBPath(strDb.c_str(), &pzcBase, &pzcRealDb);
    if (*prc == 0) {
        char acLocalHost[100] = {};
        // Without a name of its own no partition is local: each is reached through its daemon.
        if (toolsGetHostName(acLocalHost, sizeof acLocalHost) != 0)
            acLocalHost[0] = '\0';
        bool boLocalMet = false, boReached = false;
        // Kept apart from *prc during the loop, because a non-zero *prc there stops the walk;
        // skipped partitions must not keep the later ones from being read.
        uint32_t ulSkipped = 0;
        // The directory gives the name blank-padded to 8; the node files
        // hold it without the blanks.
        std::string strFileDb = pzcRealDb != nullptr ? pzcRealDb : "";
        // "SAMPLE  " becomes "SAMPLE". A name of blanks only becomes empty, because npos + 1 wraps
        // to 0.
        strFileDb.erase(strFileDb.find_last_not_of(' ') + 1);
        for (int i = 0; i < iSlots; i++) {
            const db2utilNodeEntry& entry = pentries[i];
            if (entry.acHost[0] == '\0')
                continue;
            // The bit tested is the slot's index. A missing or empty set asks for no partition at
            // all.
            if (pbfParts == nullptr || obfIsEmpty(pbfParts) || !obfGet(pbfParts, static_cast<uint32_t>(i))) {
                OMSGS_TRACE("Node %d not asked\n", i);
                continue;
            }
            bool boRemote = (entry.usFlags & DB2UTIL_NODE_REMOTE) != 0;
            // The net name needs all three: the task's option, a remote entry and a name that is
            // not empty. Otherwise the ordinary host name is used.
            const char* pzcHost = boNetName && boRemote && entry.acNetName[0] != '\0' ? entry.acNetName : entry.acHost;
            ochar*& pcharHost = pheld->pcharHost;
            pcharHost = ocharCreateFromFixed(pzcHost, static_cast<int>(std::strlen(pzcHost)), 850);
            if ((entry.usFlags & DB2UTIL_NODE_LOCAL) != 0)
                boLocalMet = true;
            char acNode[16];
            // Partition 3 gives NODE0003. The longest int takes 11 characters, which with "NODE"
            // and the final zero just fills the 16 bytes.
            std::snprintf(acNode, sizeof acNode, "NODE%.4d", entry.iPartition);
            // With base /db2 and instance inst1 this gives /db2/inst1/NODE0003/, to which the
            // database's subdirectory is added further down.
            std::string strPath = std::string(pzcBase) + "/" + strInst + "/" + acNode + "/";
            OASSERT(pzcRealDb != NULL);
            ochar*& pcharPath = pheld->pcharPath;
            pcharPath = ocharCreateFromFixed(strPath.data(), static_cast<int>(strPath.size()), 850);
            if (pcharHost == nullptr || pcharPath == nullptr) {
                *prc = orcHigher(*prc, orcNoMemory(SQLCAT_RC_ALLOC, "LOADING THE CATALOG"));
                _release(&pcharHost);
                _release(&pcharPath);
                break;
            }
            ocharMakeC(pcharPath);
            char*& pzcSub = pheld->pzcSub;
            // If the daemon does not answer, no branch runs: *prc stays 0 and pzcSub stays null,
            // which leads to the skip below rather than to the stop.
            if (boPtk006)
                *prc = db2utilGetDBDrive(pzcRealDb, pzcBase, entry.iPartition, &pzcSub);
            else if (!boRemote)
                *prc =
                    orcHigher(*prc, db2utilGetLocalDBDriveFromFile(strFileDb.c_str(), pcharPath, &pzcSub, pcharHost));
            else if (_daemonAnswers(pcharHost, entry, i))
                *prc = orcHigher(
                    *prc, db2utilGetRemoteDBDriveFromFile(strFileDb.c_str(), pcharPath, &pzcSub, pcharHost, pcharUser));
            if (*prc != 0) {
                OMSGS_TRACE("Error 0x%x encountered: stop processing nodes\n", *prc);
                _release(&pzcSub);
                _release(&pcharHost);
                _release(&pcharPath);
                break;
            }
            // A null subdirectory with a zero code means the database was not found there or the
            // daemon was silent. Either way the partition is recorded as skipped and the walk
            // continues.
            if (pzcSub == nullptr) {
                OMSGS_TRACE("Database alias %s realname %s unknown on node %d\n", strDb.c_str(), pzcRealDb, i);
                ulSkipped = orcHigher(ulSkipped, _partSkipped(pcharTbs, strDb, entry, pzcHost));
                _release(&pcharHost);
                _release(&pcharPath);
                continue;
            }
            if (ocharAppendFixed(pcharPath, pzcSub, static_cast<int>(std::strlen(pzcSub))) != 0 ||
                ocharAppendFixed(pcharPath, "/", 1) != 0) {
                *prc = orcHigher(*prc, orcNoMemory(SQLCAT_RC_ALLOC, "LOADING THE CATALOG"));
                _release(&pzcSub);
                _release(&pcharHost);
                _release(&pcharPath);
                break;
            }
            // Repeated because the path has grown since the first call.
            ocharMakeC(pcharPath);
            // Set before the descriptor is read, so a partition that has the database but not the
            // tablespace still counts as reached.
            boReached = true;
            // The count shows whether the read appended a descriptor: 2 before and 2 after means
            // none, so the host string is still ours to release.
            int iBefore = plist != nullptr ? plist->iItemCount : 0;
            if (!boRemote)
                *prc = orcHigher(
                    *prc, ficcontGetLocalPart(&plist, pcharHost, pcharDb, pcharTbs, pcharPath, entry.iPartition));
            else if (_daemonAnswers(pcharHost, entry, i))
                *prc = orcHigher(*prc, ficcontGetRemotePart(&plist, pcharHost, pcharDb, pcharTbs, pcharPath,
                                                            entry.iPartition, pcharUser));
            else
                ulSkipped = orcHigher(ulSkipped, _partSkipped(pcharTbs, strDb, entry, pzcHost));
            // The descriptor took the host over when one was appended.
            if (plist == nullptr || plist->iItemCount == iBefore)
                _release(&pcharHost);
            // Once a descriptor holds the host, Held must forget it, or a later bad_alloc would
            // destroy it twice.
            pcharHost = nullptr;
            _release(&pzcSub);
            _release(&pcharPath);
        }
        *prc = orcHigher(*prc, ulSkipped);
        // When no partition's directory was found, the codes of the skipped ones already tell why,
        // and the missing tablespace is not reported on top.
        if (boReached) {
            if (plist == nullptr || plist->iItemCount == 0) {
                std::string strTbs = _text(pcharTbs);
                *prc = orcFail(SYSIBM_RC_NO_CONTAINER, vrku343e, strTbs.c_str(), strDb.c_str());
            } else if (!boLocalMet && *prc == 0) {
                // Only a warning: descriptors were found, but none of the asked partitions carries
                // the local flag.
                omsgsFMTEDO(vrku452w, acLocalHost);
            }
        }
        _release(&pzcBase);
        _release(&pzcRealDb);
    }
    OMSGS_TRACE("Ending getting containers: plistPart = %p (nb = %d), rc = 0x%x\n", static_cast<void*>(plist),
                plist != nullptr ? plist->iItemCount : 0, *prc);
    if (*prc == 0)
        ficcontDumpCont(plist);
    // The list can come back together with a non-zero *prc, holding the descriptors read before or
    // after a partition that failed.
    return plist;
}

} // namespace

olist* sysibmGetContainers(vrktask* ptask, const ochar* pcharTbs, obf* pbfParts, uint32_t* prc)
{
    // Declared outside the try block so that the handler can still reach what the look-up had
    // allocated.
    Held held;
    try {
        return _getContainers(ptask, pcharTbs, pbfParts, prc, &held);
    } catch (const std::bad_alloc&) {
        // The list refers to its descriptors without owning them.
        if (held.plist != nullptr) {
            olistIterator it;
            olistIteratorInit(&it, held.plist);
            // The descriptors go first, as the list is the only way left to reach them.
            while (olistIteratorNext(&it))
                ficcontDestroy(static_cast<ficcontTBS*>(olistIteratorGetRef(&it)));
            olistDestroy(held.plist);
        }
        _release(&held.pzcBase);
        _release(&held.pzcRealDb);
        _release(&held.pcharHost);
        _release(&held.pcharPath);
        _release(&held.pzcSub);
        *prc = orcNoMemory(SQLCAT_RC_ALLOC, "LOADING THE CATALOG");
        // No partial list survives running out of memory, unlike the other failures, which keep
        // what was read.
        return nullptr;
    }
}
