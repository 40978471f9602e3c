// Partitions of the instance from its partition list sqllib/db2nodes.cfg:
// one entry per partition number with the host (short name, mapped by the
// key nettohosts or resolved by the name service), port and net name, and
// whether it lives on this host. Every field of the file is checked against
// the entry it lands in: a line out of bounds fails the whole list rather
// than leave a partition unread or read on the wrong host.
#include "vrk3db2util.h"

#include "obf.h"
#include "ochar.h"
#include "ofail.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "vrk3config.h"
#include "vrk3tools.h"
#include "zalnet_socket.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

OMSGS_MODULE("$DB2UTL", "$DB2UTLD");

namespace {

// A line of db2nodes.cfg holds at most this many characters.
constexpr size_t kLineMax = 1023;

struct _nodesOcharDeleter
{
    void operator()(ochar* p) const { ocharDestroy(p); }
};
using _nodesOchar = std::unique_ptr<ochar, _nodesOcharDeleter>;

struct _nodesLine
{
    int32_t iPartition;
    std::string strHost;
    uint32_t ulPort;
    std::string strNetName;
};

bool _number(std::string_view sv, uint32_t ulMax, uint32_t* pul)
{
    auto [pEnd, ec] = std::from_chars(sv.data(), sv.data() + sv.size(), *pul);
    return !sv.empty() && ec == std::errc() && pEnd == sv.data() + sv.size() && *pul <= ulMax;
}

std::string _cutAtPoint(std::string_view sv)
{
    return std::string(sv.substr(0, sv.find('.')));
}

// The name the program uses for a host of the file: the nettohosts mapping,
// else the name service's canonical name, else the name as written.
std::string _hostName(const std::string& strCut, const ochar* pocharNetToHosts)
{
    // Found where it lies: memory that runs out never passes for a name without mapping.
    size_t ulMapped = 0;
    if (const char* pcMapped = configFindItemInLst(pocharNetToHosts, strCut.c_str(), &ulMapped); pcMapped != nullptr)
        return std::string(pcMapped, ulMapped);
    _nodesOchar pocharCanonical(ptSOCKETresolveHostAlias(strCut.c_str()));
    if (pocharCanonical != nullptr)
        return _cutAtPoint(ocharGetBuffer(pocharCanonical.get()));
    return strCut;
}

// One line, its line end already gone: false with a reason for a line that
// no entry can hold. An empty line gives true with partition -1.
bool _parseLine(char* pcLine, const ochar* pocharNetToHosts, _nodesLine* pline, const char** ppzcWhy)
{
    pline->iPartition = -1;
    toolsUniformBlankStr(pcLine);
    toolsAllTrimStr(pcLine);
    std::vector<std::string_view> fields;
    std::string_view sv(pcLine);
    while (!sv.empty()) {
        size_t ulEnd = sv.find(' ');
        fields.push_back(sv.substr(0, ulEnd));
        sv = ulEnd == std::string_view::npos ? std::string_view() : sv.substr(ulEnd);
        sv.remove_prefix(std::min(sv.find_first_not_of(' '), sv.size()));
    }
    if (fields.empty())
        return true;
    uint32_t ulValue = 0;
    if (!_number(fields[0], DB2UTIL_NODES_MAX - 1, &ulValue)) {
        *ppzcWhy = "partition number not in 0 to 999";
        return false;
    }
    if (fields.size() < 2) {
        *ppzcWhy = "no host name";
        return false;
    }
    pline->ulPort = 0;
    pline->strNetName.clear();
    if (fields.size() >= 3) {
        if (!_number(fields[2], UINT32_MAX, &pline->ulPort)) {
            *ppzcWhy = "logical port not a number";
            return false;
        }
        if (fields.size() >= 4)
            pline->strNetName = fields[3];
    }
    if (pline->strNetName.size() >= DB2UTIL_NETNAME_SIZE) {
        *ppzcWhy = "net name too long";
        return false;
    }
    pline->strHost = _hostName(_cutAtPoint(fields[1]), pocharNetToHosts);
    if (pline->strHost.empty() || pline->strHost.size() >= DB2UTIL_HOST_SIZE) {
        *ppzcWhy = "host name empty or too long";
        return false;
    }
    pline->iPartition = static_cast<int32_t>(ulValue);
    return true;
}

void _copyField(char* pcField, size_t ulSize, const std::string& str)
{
    std::snprintf(pcField, ulSize, "%s", str.c_str());
}

// Reads every partition line; false after a trace line (or the file tools'
// message) when the file cannot be read or a line is out of bounds.
bool _readLines(const std::string& strFile, std::vector<_nodesLine>* pvLines)
{
    uint32_t ulRc = 0;
    FILE* pfile = toolsOpenBFile(strFile.c_str(), &ulRc, 1);
    if (pfile == nullptr)
        return false;
    const ochar* pocharNetToHosts = configGetParam(nullptr, "nettohosts");
    char acLine[kLineMax + 2];
    int iLine = 0;
    bool boOk = true;
    while (boOk && std::fgets(acLine, sizeof acLine, pfile) != nullptr) {
        iLine++;
        size_t ulLen = std::strlen(acLine);
        bool boEnded = ulLen > 0 && acLine[ulLen - 1] == '\n';
        if (boEnded)
            acLine[--ulLen] = '\0';
        else if (ulLen > kLineMax) {
            OMSGS_TRACE("%s line %d: longer than %zu characters\n", strFile.c_str(), iLine, kLineMax);
            boOk = false;
            break;
        }
        if (ulLen > 0 && acLine[ulLen - 1] == '\r')
            acLine[--ulLen] = '\0';
        _nodesLine line;
        const char* pzcWhy = nullptr;
        if (!_parseLine(acLine, pocharNetToHosts, &line, &pzcWhy)) {
            OMSGS_TRACE("%s line %d: %s\n", strFile.c_str(), iLine, pzcWhy);
            boOk = false;
        } else if (line.iPartition >= 0) {
            pvLines->push_back(std::move(line));
        }
    }
    if (boOk && std::ferror(pfile)) {
        OMSGS_TRACE("%s: read error after line %d\n", strFile.c_str(), iLine);
        boOk = false;
    }
    std::fclose(pfile);
    return boOk;
}

// Why an instance home cannot be used, or nullptr when it can. A file in its place would pass for a
// single-partition instance that has no partition list.
const char* _homeFault(const std::string& strHome)
{
    if (strHome.empty())
        return "IS EMPTY";
    struct stat st;
    if (stat(strHome.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? "DOES NOT EXIST" : "CANNOT BE READ";
    if (!S_ISDIR(st.st_mode))
        return "IS NOT A DIRECTORY";
    return nullptr;
}

} // namespace

db2utilNodeEntry* db2utilGetNodesFromCfg(const char* pzcInstance, int* piCount)
{
    OMSGS_TRACE_IN("db2utilGetNodesFromCfg");
    *piCount = 0;
    size_t ulHome = 0;
    const char* pcHome = configFindItemInLst(configGetParam(nullptr, "insthomes"), pzcInstance, &ulHome);
    if (pcHome == nullptr) {
        omsgsFMTEDO(vrku316e, pzcInstance);
        configTellInstanceMissing("insthomes", pzcInstance, "db2inst1:/home/db2inst1");
        OMSGS_TRACE_OUT("db2utilGetNodesFromCfg", -1);
        return nullptr;
    }
    std::string strHome(pcHome, ulHome);
    const char* pzcWhy = _homeFault(strHome);
    if (pzcWhy != nullptr) {
        omsgsFMTEDO(vrku317e, pzcInstance);
        char* pzcCfg = configGetFileName();
        omsgsFMTEDO(vrku499i, pzcCfg != nullptr ? pzcCfg : "db2zal.cfg", strHome.c_str(), pzcInstance, pzcWhy);
        std::free(pzcCfg);
        OMSGS_TRACE_OUT("db2utilGetNodesFromCfg", -1);
        return nullptr;
    }
    char acHost[101];
    if (toolsGetHostName(acHost, sizeof acHost) != 0)
        acHost[0] = '\0';
    std::string strFile = strHome + "/sqllib/db2nodes.cfg";

    if (access(strFile.c_str(), F_OK) != 0) {
        // A single-partition instance has no partition list.
        auto* pentry = static_cast<db2utilNodeEntry*>(std::calloc(1, sizeof(db2utilNodeEntry)));
        if (pentry == nullptr) {
            (void)orcNoMemory(DB2UTIL_RC_MEMORY, "LISTING THE PARTITIONS"); // the caller sees none
            return nullptr;
        }
        _copyField(pentry->acHost, sizeof pentry->acHost, acHost);
        pentry->usFlags = DB2UTIL_NODE_LOCAL | DB2UTIL_NODE_NOCFG;
        *piCount = 1;
        OMSGS_TRACE("No %s: partition 0 on %s\n", strFile.c_str(), acHost);
        OMSGS_TRACE_OUT("db2utilGetNodesFromCfg", 0);
        return pentry;
    }

    std::vector<_nodesLine> vLines;
    if (!_readLines(strFile, &vLines)) {
        OMSGS_TRACE_OUT("db2utilGetNodesFromCfg", -1);
        return nullptr;
    }
    int32_t iLargest = 0;
    for (const _nodesLine& line : vLines)
        iLargest = std::max(iLargest, line.iPartition);
    auto* pentries = static_cast<db2utilNodeEntry*>(std::calloc(iLargest + 1, sizeof(db2utilNodeEntry)));
    if (pentries == nullptr) {
        (void)orcNoMemory(DB2UTIL_RC_MEMORY, "LISTING THE PARTITIONS"); // the caller sees none
        return nullptr;
    }
    for (int32_t i = 0; i <= iLargest; i++)
        pentries[i].iPartition = -1;
    for (const _nodesLine& line : vLines) {
        db2utilNodeEntry* pentry = &pentries[line.iPartition];
        // Two lines for one partition would leave its host in doubt.
        if (pentry->iPartition >= 0) {
            OMSGS_TRACE("%s: partition %d listed twice\n", strFile.c_str(), line.iPartition);
            std::free(pentries);
            OMSGS_TRACE_OUT("db2utilGetNodesFromCfg", -1);
            return nullptr;
        }
        pentry->iPartition = line.iPartition;
        _copyField(pentry->acHost, sizeof pentry->acHost, line.strHost);
        pentry->ulPort = line.ulPort;
        _copyField(pentry->acNetName, sizeof pentry->acNetName, line.strNetName);
        pentry->usFlags = (line.strHost == acHost ? DB2UTIL_NODE_LOCAL : DB2UTIL_NODE_REMOTE) | DB2UTIL_NODE_FILLED;
        OMSGS_TRACE("Partition %d on %s port %u net %s flags 0x%x\n", pentry->iPartition, pentry->acHost,
                    pentry->ulPort, pentry->acNetName, pentry->usFlags);
    }
    *piCount = iLargest + 1;
    OMSGS_TRACE_OUT("db2utilGetNodesFromCfg", 0);
    return pentries;
}

db2utilNodeEntry* db2utilGetNodesFromPart(obf* pbfParts, int* piCount)
{
    uint32_t ulLength = 0;
    for (uint32_t ul = obfGetSize(pbfParts); ul > 0 && ulLength == 0; ul--)
        if (obfGet(pbfParts, ul - 1))
            ulLength = ul;
    if (ulLength == 0 || ulLength > static_cast<uint32_t>(DB2UTIL_NODES_MAX))
        return nullptr;
    obfResize(pbfParts, ulLength);
    auto* pentries = static_cast<db2utilNodeEntry*>(std::calloc(ulLength, sizeof(db2utilNodeEntry)));
    if (pentries == nullptr)
        return nullptr;
    char acHost[101];
    if (toolsGetHostName(acHost, sizeof acHost) != 0)
        acHost[0] = '\0';
    for (uint32_t ul = 0; ul < ulLength; ul++) {
        if (!obfGet(pbfParts, ul)) {
            pentries[ul].iPartition = -1;
            continue;
        }
        pentries[ul].iPartition = static_cast<int32_t>(ul);
        _copyField(pentries[ul].acHost, sizeof pentries[ul].acHost, acHost);
        pentries[ul].usFlags = DB2UTIL_NODE_LOCAL | DB2UTIL_NODE_FILLED;
    }
    *piCount = static_cast<int>(ulLength);
    return pentries;
}

void db2utilSetNodesLoc(db2utilNodeEntry* pentries, int iCount, int iPartition)
{
    if (iPartition < 0 || iPartition >= iCount)
        return;
    const char* pzcHost = pentries[iPartition].acHost;
    for (int i = 0; i < iCount; i++) {
        if ((pentries[i].usFlags & DB2UTIL_NODE_FILLED) == 0)
            continue;
        pentries[i].usFlags &= static_cast<uint16_t>(~(DB2UTIL_NODE_LOCAL | DB2UTIL_NODE_REMOTE));
        pentries[i].usFlags |= std::strcmp(pentries[i].acHost, pzcHost) == 0 ? DB2UTIL_NODE_LOCAL : DB2UTIL_NODE_REMOTE;
    }
}
