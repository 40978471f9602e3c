// OUTPUT and TARGET checks of one SELECT: the output files must be named, hold
// distinct names and split the partitions either not at all (equal sets, one
// host) or into disjoint parts; the key columns of TARGET KEYS must be select
// items, and a TARGET asks for a format that can be split (DEL, DELIMITED, ASC).
#include "vrkctrl_int.h"

#include "oassert.h"
#include "obf.h"
#include "ochaine.h"
#include "ochar.h"
#include "olist.h"
#include "ofail.h"
#include "omsgs.h"
#include "ofail.h"
#include "omsgs_table.h"
#include "vrk3db2util.h"
#include "vrk3udb.h"
#include "vrkatom.h"
#include "vrkcol.h"
#include "vrk3tools.h"
#include "vrktask.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <memory>
#include <string>
#include <utility>
#include <vector>

OMSGS_MODULE("$CTRLU", "$CTRLUD");

namespace {

constexpr uint32_t CTRL_HOST_KIND = UDB_OUT_CURRENT_HOST | UDB_OUT_REMOTE_HOST | UDB_OUT_NAMED_HOST;
constexpr const char* CTRL_COMPARING_PARTS = "COMPARING THE OUTPUTS' PARTITIONS";

struct _ctrlBfFree
{
    void operator()(obf* pbf) const { obfDestroy(pbf); }
};
using _ctrlOwnedBf = std::unique_ptr<obf, _ctrlBfFree>;

// A copy of the set at the given length (bits past it dropped, new ones clear):
// the set operations need sets of one length.
_ctrlOwnedBf _ctrlSized(const obf* pbf, uint32_t ulLen)
{
    obf* pcopy = pbf != nullptr ? obfClone(pbf) : obfCreate(ulLen);
    if (pcopy != nullptr)
        obfResize(pcopy, ulLen);
    return _ctrlOwnedBf(pcopy);
}

uint32_t _ctrlLen(const obf* pbf)
{
    return pbf != nullptr ? obfGetSize(pbf) : 0;
}

// A run that a daemon started for a peer writes only under the directory
// that the installation names for remote output ("netoutdir"): the daemon
// says which in the environment, empty when it names none. A relative name
// would land in the connection's directory and go with it. LOBFILE names are
// base names that the LOB IN directories place, and may be relative.
// A file's name (boDirectory false) must name a file: one that ends in "/"
// or "." would be refused only when the file is opened, after the read.
uint32_t _ctrlConfine(const ochar* pcharName, bool boBaseName = false, bool boDirectory = false)
{
    const char* pzcConfined = std::getenv(CTRL_REMOTE_OUTDIR_ENV);
    if (pzcConfined == nullptr || pcharName == nullptr)
        return 0;
    std::string strName(ocharGetBuffer(pcharName), static_cast<size_t>(pcharName->iSizeUsed));
    if (!ctrlRemoteWritable(strName, pzcConfined))
        return orcFail(VRKCONTROL_RC_OUTPUT, vrku347e, "open", strName.c_str(),
                       "outside the directories a remote run may write");
    size_t ulSlash = strName.rfind('/');
    std::string_view svLast = std::string_view(strName).substr(ulSlash == std::string::npos ? 0 : ulSlash + 1);
    if (!boDirectory && (svLast.empty() || svLast == "."))
        return orcFail(VRKCONTROL_RC_OUTPUT, vrku347e, "open", strName.c_str(), "names a directory, not a file");
    if (!strName.empty() && strName[0] == '/') {
        // A way to the directory that another user may change would let
        // that user lead this run's files anywhere: told before the read,
        // and refused again at each open.
        std::string strWhy;
        int iDir = toolsOpenTrustedDir(pzcConfined, true, &strWhy);
        if (iDir >= 0)
            close(iDir);
        else if (errno == EPERM)
            return orcFail(VRKCONTROL_RC_OUTPUT, vrku347e, "open", strName.c_str(),
                           ("netoutdir=" + std::string(pzcConfined) + " is not safe: " + strWhy).c_str());
        return 0;
    }
    if (boBaseName)
        return 0;
    std::string strWhere = pzcConfined[0] != '\0'
                               ? std::string("a remote run writes absolute names under netoutdir=") + pzcConfined
                               : std::string("a remote run writes only under netoutdir, which this host does not name");
    return orcFail(VRKCONTROL_RC_OUTPUT, vrku347e, "open", strName.c_str(), strWhere.c_str());
}

// Every name of a list atom (LOB IN directories, LOBFILE base names).
uint32_t _ctrlConfineList(const olist* plist, bool boBaseNames = false)
{
    for (auto* pref = plist != nullptr ? static_cast<olistRefItem*>(plist->pitemTop) : nullptr; pref != nullptr;
         pref = pref->next)
        if (uint32_t ulRc = _ctrlConfine(static_cast<const ochar*>(pref->pRef), boBaseNames, !boBaseNames); ulRc != 0)
            return ulRc;
    return 0;
}

// The names a SELECT writes through: LOADFILE and LOBFILE.
uint32_t _ctrlConfineTask(vrktask* ptaskSelect)
{
    vrkatom* patomLoad = vrktaskInheritedAtom(ptaskSelect, TOKEN_LOADFILE);
    if (patomLoad != nullptr && patomLoad->ulAtomType == AT_OCHAR)
        if (uint32_t ulRc = _ctrlConfine(patomLoad->value.pchar); ulRc != 0)
            return ulRc;
    vrkatom* patomLob = vrktaskInheritedAtom(ptaskSelect, TOKEN_LOBFILE);
    if (patomLob != nullptr && patomLob->ulAtomType == AT_OLIST)
        return _ctrlConfineList(patomLob->value.plist, true);
    return 0;
}

// A relative name as the writers take it: under the working directory, else
// under the current one, so that a message names the whole path tried.
std::string _ctrlWholeName(const std::string& strName)
{
    if (!strName.empty() && strName[0] == '/')
        return strName;
    std::string strBase;
    if (toolsGetWorkingDir() != nullptr)
        strBase = toolsGetWorkingDir();
    else if (char acCwd[PATH_MAX]; getcwd(acCwd, sizeof acCwd) != nullptr)
        strBase = std::string(acCwd) + "/";
    return strBase + strName;
}

// A directory the run writes into must be there, and writable, before any data is read:
// found at the first file of a long run, it would cost the whole read. With boParent the
// directory of a file name (of a bare name the working or current directory).
uint32_t _ctrlDirectoryThere(const ochar* pcharName, bool boParent)
{
    if (pcharName == nullptr || pcharName->iSizeUsed <= 0)
        return 0;
    std::string strFile =
        _ctrlWholeName(std::string(ocharGetBuffer(pcharName), static_cast<size_t>(pcharName->iSizeUsed)));
    std::string strDir = strFile;
    if (boParent) {
        size_t ulSlash = strDir.rfind('/');
        if (ulSlash == std::string::npos)
            return 0; // no directory could be told
        strDir.resize(ulSlash == 0 ? 1 : ulSlash);
    }
    while (strDir.size() > 1 && strDir.back() == '/')
        strDir.pop_back();
    struct stat st;
    if (stat(strDir.c_str(), &st) != 0) {
        std::string strWhy = std::string(toolsGetError(-1)) + ": create the directory before the run";
        return orcFail(VRKCONTROL_RC_OUTPUT, vrku347e, "stat", strDir.c_str(), strWhy.c_str());
    }
    if (!S_ISDIR(st.st_mode))
        return orcFail(VRKCONTROL_RC_OUTPUT, vrku347e, "stat", strDir.c_str(),
                       "not a directory: name a directory there");
    // As the process's effective user, who makes the files. A file that is
    // there already (a device, a FIFO, a file kept) is written, not made.
    struct stat stFile;
    if (boParent && stat(strFile.c_str(), &stFile) == 0)
        return 0;
    if (faccessat(AT_FDCWD, strDir.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        std::string strWhy = std::string(toolsGetError(-1)) + ": the run cannot create its files there";
        return orcFail(VRKCONTROL_RC_OUTPUT, vrku347e, "access", strDir.c_str(), strWhy.c_str());
    }
    return 0;
}

// True when an ON "host" HOST item names this host (or the name cannot be told).
bool _ctrlNamesThisHost(const udbOutFile* pfile)
{
    if (pfile->pcharHostName == nullptr)
        return true;
    char acHost[100] = {};
    if (toolsGetHostName(acHost, sizeof acHost) != 0)
        return true;
    std::string strNamed(ocharGetBuffer(pfile->pcharHostName), static_cast<size_t>(pfile->pcharHostName->iSizeUsed));
    while (!strNamed.empty() && strNamed.back() == ' ')
        strNamed.pop_back();
    return strNamed == acHost;
}

// True when this run writes the output item: a run for this host alone
// (-l, as a remote part runs) writes the items of a remote host and those
// that name this host, never those of the host that started the unload.
bool _ctrlWritesItem(vrktask* ptaskSelect, const udbOutFile* pfile)
{
    if (vrktaskInheritedInt(ptaskSelect, TOKEN_LOCAL, EBCDIC_NO) != EBCDIC_YES)
        return true;
    uint32_t ulKind = pfile->ulFlags & CTRL_HOST_KIND;
    if (ulKind == UDB_OUT_CURRENT_HOST)
        return false;
    return ulKind != UDB_OUT_NAMED_HOST || _ctrlNamesThisHost(pfile);
}

// True when an ON REMOTE HOST item holds a partition of the tablespace that lives on this
// host: the starting run writes that partition's part itself.
bool _ctrlHoldsPartitionHere(vrktask* ptaskSelect, const udbOutFile* pfile)
{
    vrkatom* patomNb = vrktaskInheritedAtom(ptaskSelect, TOKEN_NODES_NB);
    vrkatom* patomNodes = vrktaskInheritedAtom(ptaskSelect, TOKEN_NODES);
    if (patomNb == nullptr || patomNodes == nullptr)
        return false;
    auto iNbNode = static_cast<int32_t>(vrkatomGetValue(patomNb));
    const auto* anode = reinterpret_cast<const db2utilNodeEntry*>(vrkatomGetValue(patomNodes));
    vrkatom* patomParts = vrktaskInheritedAtom(ptaskSelect, TOKEN_PARTS_TBS);
    const obf* pbfTbs = patomParts != nullptr ? reinterpret_cast<const obf*>(vrkatomGetValue(patomParts)) : nullptr;
    const auto inSet = [](const obf* pbf, uint32_t ul) {
        return pbf == nullptr || (ul < obfGetSize(pbf) && obfGet(pbf, ul));
    };
    for (int32_t i = 0; anode != nullptr && i < iNbNode; i++)
        if (anode[i].acHost[0] != '\0' && (anode[i].usFlags & DB2UTIL_NODE_LOCAL) &&
            inSet(pfile->pbfParts, static_cast<uint32_t>(i)) && inSet(pbfTbs, static_cast<uint32_t>(i)))
            return true;
    return false;
}

// The directories of the files this run writes on this host. The starting run writes the
// items of this host, those that name it and the parts of its own partitions; a run for
// this host alone (-l) all it writes.
bool _ctrlWritesItemHere(vrktask* ptaskSelect, const udbOutFile* pfile)
{
    if (!_ctrlWritesItem(ptaskSelect, pfile))
        return false;
    if (vrktaskInheritedInt(ptaskSelect, TOKEN_LOCAL, EBCDIC_NO) == EBCDIC_YES)
        return true;
    switch (pfile->ulFlags & CTRL_HOST_KIND) {
    case UDB_OUT_NAMED_HOST: return _ctrlNamesThisHost(pfile);
    case UDB_OUT_REMOTE_HOST: return _ctrlHoldsPartitionHere(ptaskSelect, pfile);
    default: return true;
    }
}

// An external header file is written by the host that writes the main files, for the
// formats that carry a header: IXF, the parts of a TARGET read from the storage, ASC of a
// partitioned instance.
uint32_t _ctrlHeaderThere(vrktask* ptaskSelect)
{
    vrkatom* patom = vrktaskInheritedAtom(ptaskSelect, TOKEN_HEADER);
    if (patom == nullptr || patom->ulAtomType != AT_DIM || static_cast<int32_t>(patom->value.dim.ulWord) != EBCDIC_EXT)
        return 0;
    int32_t iFormat = vrktaskInheritedInt(ptaskSelect, TOKEN_FORMAT, FORMAT_DEL);
    bool boHeaded = iFormat == FORMAT_IXF ||
                    (vrktaskOwnAtom(ptaskSelect, TOKEN_TARGET) != nullptr && vrktaskIsNativeSelect(ptaskSelect)) ||
                    (iFormat == FORMAT_ASC && db2utilAscHeaderWanted(ptaskSelect));
    return boHeaded ? _ctrlDirectoryThere(patom->value.dim.pchar, true) : 0;
}

} // namespace

bool ctrlRemoteWritable(std::string_view svName, std::string_view svOutDir)
{
    // Built in steps: the one-expression form trips a false -Wrestrict in GCC's Release build.
    std::string strPadded;
    strPadded.reserve(svName.size() + 2);
    strPadded += '/';
    strPadded += svName;
    strPadded += '/';
    // A control character is in no name a run needs, and would change the
    // statements that name the file.
    if (strPadded.find("/../") != std::string::npos || std::any_of(svName.begin(), svName.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
        }))
        return false;
    if (svName.empty() || svName[0] != '/')
        return true;
    while (svOutDir.size() > 1 && svOutDir.back() == '/')
        svOutDir.remove_suffix(1);
    if (svOutDir.size() < 2 || svOutDir[0] != '/')
        return false;
    // A directory's name (ending in "/") may be the output directory itself.
    if (svName.back() == '/' && svName.find_last_not_of('/') + 1 == svOutDir.size() &&
        svName.substr(0, svOutDir.size()) == svOutDir)
        return true;
    return svName.size() > svOutDir.size() + 1 && svName.substr(0, svOutDir.size()) == svOutDir &&
           svName[svOutDir.size()] == '/';
}

uint32_t vrkcontrolUdbOutput(vrkcontrol*, vrktask* ptaskSelect)
{
    if (uint32_t ulRc = _ctrlConfineTask(ptaskSelect); ulRc != 0)
        return ulRc;
    // The LOAD statement file is the starting run's.
    vrkatom* patomLoad = vrktaskInheritedAtom(ptaskSelect, TOKEN_LOADFILE);
    if (patomLoad != nullptr && patomLoad->ulAtomType == AT_OCHAR &&
        vrktaskInheritedInt(ptaskSelect, TOKEN_LOCAL, EBCDIC_NO) != EBCDIC_YES)
        if (uint32_t ulRc = _ctrlDirectoryThere(patomLoad->value.pchar, true); ulRc != 0)
            return ulRc;
    vrkatom* patom = vrktaskInheritedAtom(ptaskSelect, TOKEN_OUTPUT);
    if (patom == nullptr || patom->ulAtomType != AT_OLIST || patom->value.plist == nullptr)
        return _ctrlHeaderThere(ptaskSelect); // standard output is written here
    olist* plist = patom->value.plist;

    bool boWritesHere = false;
    for (auto* pfile = static_cast<udbOutFile*>(plist->pitemTop); pfile != nullptr; pfile = pfile->next) {
        if (pfile->pcharFileName == nullptr || pfile->pcharFileName->iSizeUsed == 0)
            return orcFail(VRKCONTROL_RC_OUTPUT, vrku454e);
        // Only what this run writes is confined: another host's file is
        // that host's to judge.
        if (_ctrlWritesItem(ptaskSelect, pfile)) {
            if (uint32_t ulRc = _ctrlConfine(pfile->pcharFileName); ulRc != 0)
                return ulRc;
            if (uint32_t ulRc = _ctrlConfineList(pfile->plistDirs); ulRc != 0)
                return ulRc;
        }
        if (pfile->plistDirs != nullptr)
            for (auto* pref = static_cast<olistRefItem*>(pfile->plistDirs->pitemTop); pref != nullptr;
                 pref = pref->next) {
                auto* pcharDir = static_cast<const ochar*>(pref->pRef);
                if (pcharDir == nullptr || pcharDir->iSizeUsed == 0)
                    return orcFail(VRKCONTROL_RC_OUTPUT, vrku455e);
            }
        // Another host's directories are that host's to find.
        if (_ctrlWritesItemHere(ptaskSelect, pfile)) {
            boWritesHere = true;
            if (uint32_t ulRc = _ctrlDirectoryThere(pfile->pcharFileName, true); ulRc != 0)
                return ulRc;
            for (auto* pref = pfile->plistDirs != nullptr ? static_cast<olistRefItem*>(pfile->plistDirs->pitemTop)
                                                          : nullptr;
                 pref != nullptr; pref = pref->next)
                if (uint32_t ulRc = _ctrlDirectoryThere(static_cast<const ochar*>(pref->pRef), false); ulRc != 0)
                    return ulRc;
        }
    }
    if (boWritesHere)
        if (uint32_t ulRc = _ctrlHeaderThere(ptaskSelect); ulRc != 0)
            return ulRc;
    // LOB IN: the LOB files go with the main files written here.
    vrkatom* patomLob = vrktaskInheritedAtom(ptaskSelect, TOKEN_LOB);
    if (boWritesHere && patomLob != nullptr && patomLob->ulAtomType == AT_OLIST && patomLob->value.plist != nullptr)
        for (auto* pref = static_cast<olistRefItem*>(patomLob->value.plist->pitemTop); pref != nullptr;
             pref = pref->next) {
            const auto* plob = static_cast<const udbLobPath*>(pref->pRef);
            if (plob == nullptr)
                continue;
            if (uint32_t ulRc = _ctrlConfine(plob->pcharPath, false, true); ulRc != 0)
                return ulRc;
            if (uint32_t ulRc = _ctrlDirectoryThere(plob->pcharPath, false); ulRc != 0)
                return ulRc;
        }

    int32_t iDistinct = EBCDIC_NO;
    if (plist->iItemCount >= 2) {
        enum
        {
            UNDECIDED,
            EQUAL,
            DISJOINT
        } mode = UNDECIDED;
        auto* pfirst = static_cast<udbOutFile*>(plist->pitemTop);
        std::vector<const ochar*> vpSeen{pfirst->pcharFileName};
        _ctrlOwnedBf pbfUnion;
        for (auto* pfile = pfirst->next; pfile != nullptr; pfile = pfile->next) {
            for (const ochar* pcharSeen : vpSeen)
                if (ctrlSameName(pcharSeen, pfile->pcharFileName))
                    return orcFail(VRKCONTROL_RC_OUTPUT, vrku384e);
            uint32_t ulLen = std::max(_ctrlLen(pfirst->pbfParts), _ctrlLen(pfile->pbfParts));
            if (pbfUnion != nullptr)
                ulLen = std::max(ulLen, obfGetSize(pbfUnion.get()));
            _ctrlOwnedBf pbfFirst = _ctrlSized(pfirst->pbfParts, ulLen);
            _ctrlOwnedBf pbfThis = _ctrlSized(pfile->pbfParts, ulLen);
            if (pbfFirst == nullptr || pbfThis == nullptr)
                return orcNoMemory(VRKCONTROL_RC_MEMORY, CTRL_COMPARING_PARTS);
            if (mode == UNDECIDED) {
                if (obfIsIntersect(pbfFirst.get(), pbfThis.get())) {
                    _ctrlOwnedBf pbfXor(obfXOr(pbfFirst.get(), pbfThis.get(), nullptr));
                    if (pbfXor == nullptr)
                        return orcNoMemory(VRKCONTROL_RC_MEMORY, CTRL_COMPARING_PARTS);
                    if (!obfIsEmpty(pbfXor.get()))
                        return orcFail(VRKCONTROL_RC_OUTPUT_PARTS, vrku383e);
                    mode = EQUAL;
                    iDistinct = EBCDIC_NO;
                } else {
                    mode = DISJOINT;
                    iDistinct = EBCDIC_YES;
                    pbfUnion.reset(obfOr(pbfFirst.get(), pbfThis.get(), nullptr));
                    if (pbfUnion == nullptr)
                        return orcNoMemory(VRKCONTROL_RC_MEMORY, CTRL_COMPARING_PARTS);
                }
            } else if (mode == DISJOINT) {
                _ctrlOwnedBf pbfSeen = _ctrlSized(pbfUnion.get(), ulLen);
                if (pbfSeen == nullptr)
                    return orcNoMemory(VRKCONTROL_RC_MEMORY, CTRL_COMPARING_PARTS);
                if (obfIsIntersect(pbfSeen.get(), pbfThis.get()))
                    return orcFail(VRKCONTROL_RC_OUTPUT_PARTS, vrku383e);
                pbfUnion.reset(obfOr(pbfSeen.get(), pbfThis.get(), nullptr));
                if (pbfUnion == nullptr)
                    return orcNoMemory(VRKCONTROL_RC_MEMORY, CTRL_COMPARING_PARTS);
            } else {
                _ctrlOwnedBf pbfXor(obfXOr(pbfFirst.get(), pbfThis.get(), nullptr));
                if (pbfXor == nullptr)
                    return orcNoMemory(VRKCONTROL_RC_MEMORY, CTRL_COMPARING_PARTS);
                if (!obfIsEmpty(pbfXor.get()))
                    return orcFail(VRKCONTROL_RC_OUTPUT_PARTS, vrku383e);
            }
            if (mode == EQUAL) {
                uint32_t ulHost = pfirst->ulFlags & CTRL_HOST_KIND;
                if ((pfile->ulFlags & CTRL_HOST_KIND) != ulHost ||
                    (ulHost == UDB_OUT_NAMED_HOST && !ctrlSameName(pfirst->pcharHostName, pfile->pcharHostName))) {
                    return orcFail(VRKCONTROL_RC_OUTPUT_HOST, vrku382e);
                }
            }
            vpSeen.push_back(pfile->pcharFileName);
        }
    }
    return ctrlReplace(ptaskSelect,
                       vrkatomCreateInteger(vrktaskTokenName(TOKEN_DISTINCT_PARTS), iDistinct, nullptr, nullptr))
               ? 0
               : orcNoMemory(VRKCONTROL_RC_MEMORY, "RECORDING THE OUTPUT PARTS");
}

uint32_t vrkcontrolUdbTarget(vrkcontrol*, vrktask* ptaskSelect)
{
    vrkatom* patomTarget = vrktaskOwnAtom(ptaskSelect, TOKEN_TARGET);
    if (patomTarget == nullptr)
        return 0;
    if (patomTarget->value.i == EBCDIC_KEY) {
        vrkatom* patomKeys = vrktaskOwnAtom(ptaskSelect, TOKEN_TARGET_TBKEYS);
        vrkatom* patomSelect = vrktaskOwnAtom(ptaskSelect, TOKEN_SELECT);
        OASSERT(patomKeys != NULL && patomSelect != NULL);
        for (auto* pcol = static_cast<VRKCOL*>(patomKeys->value.pchaine->pitemTop); pcol != nullptr;
             pcol = pcol->next) {
            uint32_t ulRc = vrkcolCheckVariable(pcol, patomSelect->value.pchaine);
            if (ulRc != 0) {
                omsgsFMTEDO(vrku010i, patomTarget->sFirstLine, patomTarget->sFirstColumn, patomTarget->sLastLine,
                            patomTarget->sLastColumn);
                return orcFail(ulRc, vrku375e);
            }
        }
    }
    // FORMAT, like every option, may come from the UNLOAD or GLOBAL, and the
    // installation always gives one.
    int32_t iFormat = vrktaskInheritedInt(ptaskSelect, TOKEN_FORMAT, FORMAT_DEL);
    if (iFormat == FORMAT_DEL || iFormat == FORMAT_DELIMITED || iFormat == FORMAT_ASC)
        return 0;
    return orcFail(VRKCONTROL_RC_TARGET_FORMAT, vrku485e);
}

namespace {

// The SELECT as its message names it: its text, or its table.
std::string _ctrlSelectName(vrktask* ptaskSelect)
{
    std::string str = ctrlAtomText(vrktaskOwnAtom(ptaskSelect, TOKEN_SELECTSQL));
    if (str.empty())
        str = ctrlAtomText(vrktaskOwnAtom(ptaskSelect, TOKEN_TBQUALIFIER)) + "." +
              ctrlAtomText(vrktaskOwnAtom(ptaskSelect, TOKEN_TBNAME));
    str.erase(str.find_last_not_of(' ') + 1);
    constexpr size_t ulShown = 80;
    return str.size() > ulShown ? str.substr(0, ulShown) + "..." : str;
}

// Where a file lands: the kind of host, the host named, the name.
std::string _ctrlOutputKey(const udbOutFile* pfile)
{
    uint32_t ulHost = pfile->ulFlags & CTRL_HOST_KIND;
    std::string str = std::to_string(ulHost) + '\0';
    if (ulHost == UDB_OUT_NAMED_HOST)
        str += ctrlText(pfile->pcharHostName);
    return str + '\0' + ctrlText(pfile->pcharFileName);
}

// The LOB file series a SELECT writes: each LOB directory (the working
// directory without one) joined to each LOBFILE name.
std::vector<std::string> _ctrlLobSeries(vrktask* ptaskSelect)
{
    std::vector<std::string> v;
    vrkatom* patomNames = vrktaskInheritedAtom(ptaskSelect, TOKEN_LOBFILE);
    if (patomNames == nullptr || patomNames->ulAtomType != AT_OLIST || patomNames->value.plist == nullptr)
        return v;
    std::vector<std::string> vstrDir;
    vrkatom* patomDirs = vrktaskInheritedAtom(ptaskSelect, TOKEN_LOB);
    if (patomDirs != nullptr && patomDirs->ulAtomType == AT_OLIST && patomDirs->value.plist != nullptr)
        for (auto* pref = static_cast<olistRefItem*>(patomDirs->value.plist->pitemTop); pref != nullptr;
             pref = pref->next)
            vstrDir.push_back(ctrlText(static_cast<const udbLobPath*>(pref->pRef)->pcharPath));
    if (vstrDir.empty())
        vstrDir.emplace_back("");
    for (auto* pref = static_cast<olistRefItem*>(patomNames->value.plist->pitemTop); pref != nullptr; pref = pref->next)
        for (const std::string& strDir : vstrDir)
            v.push_back(strDir + ctrlText(static_cast<const ochar*>(pref->pRef)));
    return v;
}

} // namespace

uint32_t vrkcontrolDistinctOutputs(vrktask* ptaskGlobal)
{
    std::vector<std::pair<std::string, vrktask*>> vSeen, vSeenLob;
    vrktask* psStdout = nullptr;
    ochaine* pchaineUnload = vrktaskGetSubTasks(ptaskGlobal);
    for (vrktask* pu = pchaineUnload != nullptr ? static_cast<vrktask*>(pchaineUnload->pitemTop) : nullptr;
         pu != nullptr; pu = pu->next) {
        ochaine* pchaine = ctrlIsNamed(pu, TOKEN_UNLOAD) ? vrktaskGetSubTasks(pu) : nullptr;
        for (vrktask* ps = pchaine != nullptr ? static_cast<vrktask*>(pchaine->pitemTop) : nullptr; ps != nullptr;
             ps = ps->next) {
            if (!ctrlIsNamed(ps, TOKEN_SELECT))
                continue;
            // Two SELECTs naming one LOB file series would write each
            // other's files, and their rows name the same files.
            for (const std::string& strSeries : _ctrlLobSeries(ps)) {
                for (const auto& [strSeen, psSeen] : vSeenLob)
                    if (strSeen == strSeries && psSeen != ps) {
                        std::string strWhy = "LOB files written by both " + _ctrlSelectName(psSeen) + " and " +
                                             _ctrlSelectName(ps) + ": give each SELECT a LOBFILE name of its own";
                        omsgsFMTEDO(vrku384e);
                        return orcFail(VRKCONTROL_RC_SHARED_OUTPUT, vrku347e, "output", strSeries.c_str(),
                                       strWhy.c_str());
                    }
                vSeenLob.emplace_back(strSeries, ps);
            }
            vrkatom* patom = vrktaskInheritedAtom(ps, TOKEN_OUTPUT);
            if (patom != nullptr && patom->ulAtomType != AT_OLIST)
                continue;
            // Without a file a SELECT writes standard output, one file too:
            // two SELECTs there would mix their records past any reader.
            if (patom == nullptr || patom->value.plist == nullptr || patom->value.plist->iItemCount == 0) {
                if (psStdout != nullptr && psStdout != ps) {
                    std::string strWhy = "written by both " + _ctrlSelectName(psStdout) + " and " +
                                         _ctrlSelectName(ps) + ": give each SELECT an OUTPUT file of its own";
                    omsgsFMTEDO(vrku384e);
                    return orcFail(VRKCONTROL_RC_SHARED_OUTPUT, vrku347e, "output", "standard output", strWhy.c_str());
                }
                psStdout = ps;
                continue;
            }
            for (auto* pfile = static_cast<udbOutFile*>(patom->value.plist->pitemTop); pfile != nullptr;
                 pfile = pfile->next) {
                if (pfile->pcharFileName == nullptr)
                    continue;
                std::string strKey = _ctrlOutputKey(pfile);
                for (const auto& [strSeen, psSeen] : vSeen)
                    if (strSeen == strKey && psSeen != ps) {
                        std::string strWhy =
                            "written by both " + _ctrlSelectName(psSeen) + " and " + _ctrlSelectName(ps);
                        omsgsFMTEDO(vrku384e);
                        return orcFail(VRKCONTROL_RC_SHARED_OUTPUT, vrku347e, "output",
                                       ctrlText(pfile->pcharFileName).c_str(), strWhy.c_str());
                    }
                vSeen.emplace_back(strKey, ps);
            }
        }
    }
    return 0;
}
