// The header of an output file that holds the rows of one partition: the
// partition, the partitioning map twenty entries a line, and where each
// partitioning-key value lies in the records, between two "===PDB===" lines.
// Built in CCSID 850 and converted to the map's mixed CCSID at the end.
// Without a target the map is made from the partitions of the instance and
// the first output column, for the time the header is built.
#include "vrk3db2util.h"
#include "vrk3db2util_int.h"

#include "oassert.h"
#include "ochaine.h"
#include "ochar.h"
#include "ofail.h"
#include "omsgs.h"
#include "vrk3token.h"
#include "vrk3udb.h"
#include "vrkatom.h"
#include "vrktask.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

OMSGS_MODULE("$DB2UTL", "$DB2UTLD");

namespace {

constexpr int HEADER_MAP_PER_LINE = 20;

// The output columns of a SELECT task: its sub-tasks, in output order.
vrktask* _firstOutput(vrktask* ptaskSelect)
{
    ochaine* pchaine = vrktaskGetSubTasks(ptaskSelect);
    return pchaine != nullptr ? static_cast<vrktask*>(pchaine->pitemTop) : nullptr;
}

// The column of an output column's atom (SOURCECOL or COL).
void _view(vrktask* ptaskOutput, int iToken, db2utilColumnView* pview)
{
    vrkatom* patom = vrktaskOwnAtom(ptaskOutput, iToken);
    OASSERT(patom != NULL && vrkatomGetType(patom) == AT_VRKCOL);
    _db2utilColumnOps()->procView(patom->value.pcol, pview);
}

// Width of an output column's ASC field.
int32_t _fieldWidth(const db2utilColumnView& source, const db2utilColumnView& output)
{
    bool boBinary = (output.ulType & DB2UTIL_COL_BINARY) != 0;
    switch (source.ulType & 0xFF) {
    case 1: return boBinary ? 2 : output.iLength;
    case 2: return boBinary ? 4 : output.iLength;
    case 4:
    case 6: return boBinary ? 8 : output.iLength;
    case 5: return boBinary ? 4 : output.iLength;
    case 3: return (output.ulType & DB2UTIL_COL_PACKED) != 0 ? output.iLength / 2 + 1 : output.iLength + 2;
    default: return output.iLength;
    }
}

[[nodiscard]] int _append(ochar* ptext, const char* pzcFormat, ...) __attribute__((format(printf, 2, 3)));
int _append(ochar* ptext, const char* pzcFormat, ...)
{
    char acLine[128];
    va_list args;
    va_start(args, pzcFormat);
    int iLen = std::vsnprintf(acLine, sizeof acLine, pzcFormat, args);
    va_end(args);
    OASSERT(iLen >= 0 && iLen < static_cast<int>(sizeof acLine));
    return ocharAppendFixedS(ptext, acLine, iLen);
}

// Memory is said here: the run step passes the header's code on as it is.
[[nodiscard]] uint32_t _noMemory()
{
    return orcNoMemory(DB2UTIL_RC_MEMORY, "MAKING A PARTITION HEADER");
}

// The key's name in the header's CCSID; a name that code page 850 cannot
// take keeps its bytes, one that memory leaves unconverted fails the header.
[[nodiscard]] int _appendName(ochar* ptext, const ochar* pcharName)
{
    if (pcharName == nullptr || pcharName->iSizeUsed <= 0)
        return 0;
    ochar* pcharCopy = ocharClone(pcharName);
    if (pcharCopy == nullptr)
        return OCHAR_RC_NO_MEMORY;
    int iRc = ocharConvert(pcharCopy, OCHAR_CCSID_850);
    if (iRc == OCHAR_RC_NO_MEMORY) {
        ocharDestroy(pcharCopy);
        return iRc;
    }
    iRc = ocharAppendFixedS(ptext, ocharGetBuffer(pcharCopy), pcharCopy->iSizeUsed);
    ocharDestroy(pcharCopy);
    return iRc;
}

} // namespace

void _db2utilGetKeyPos(int32_t iFormat, uint32_t ulKeyNumber, vrktask* ptaskSelect, int32_t* piPos, int32_t* piWidth)
{
    if (iFormat != FORMAT_ASC) {
        *piPos = static_cast<int32_t>(ulKeyNumber);
        *piWidth = 0;
        return;
    }
    int32_t iPos = 1, iWidth = 0;
    uint32_t ulColumn = 1;
    for (vrktask* ptask = _firstOutput(ptaskSelect); ptask != nullptr; ptask = ptask->next, ulColumn++) {
        db2utilColumnView source, output;
        _view(ptask, TOKEN_SOURCECOL, &source);
        _view(ptask, TOKEN_COL, &output);
        bool boNullable = (output.usFlags & DB2UTIL_COL_NULL) != 0;
        if (ulColumn < ulKeyNumber) {
            iPos += _fieldWidth(source, output) + (boNullable ? 1 : 0);
            continue;
        }
        if (ulColumn == ulKeyNumber) {
            OASSERT((source.ulType & 0xFF) >= 1 && (source.ulType & 0xFF) <= 18);
            iWidth = _fieldWidth(source, output);
            vrkatom* patomNullpos = vrktaskFindAtom(ptask, gapnameTotalToken[TOKEN_NULLPOS]);
            // The indicator comes first: the value lies one byte further.
            if (boNullable && patomNullpos != nullptr && patomNullpos->value.i == EBCDIC_BFO)
                iPos++;
        }
        break;
    }
    *piPos = iPos;
    *piWidth = iWidth;
}

db2utilPartMap* _db2utilHeaderMap(vrktask* ptaskSelect, uint32_t* pulRc)
{
    vrkatom* patomCount = vrktaskInheritedAtom(ptaskSelect, TOKEN_NODES_NB);
    vrkatom* patomNodes = vrktaskInheritedAtom(ptaskSelect, TOKEN_NODES);
    OASSERT(patomCount != NULL && patomNodes != NULL);
    const auto* pentries = reinterpret_cast<const db2utilNodeEntry*>(vrkatomGetValue(patomNodes));
    int iCount = patomCount->value.i;

    db2utilPartMap* pmap = db2utilCreatePartMap(nullptr, pulRc);
    if (pmap == nullptr) {
        *pulRc = _noMemory();
        return nullptr;
    }
    pmap->pulKeyNumbers = static_cast<uint32_t*>(std::calloc(1, sizeof(uint32_t)));
    pmap->ppcharKeyNames = static_cast<const ochar**>(std::calloc(1, sizeof(ochar*)));
    if (pmap->pulKeyNumbers == nullptr || pmap->ppcharKeyNames == nullptr) {
        db2utilDestroyPartMap(pmap);
        *pulRc = _noMemory();
        return nullptr;
    }
    // The partitions the instance has, in their order, repeat through the map.
    uint16_t ausParts[DB2UTIL_NODES_MAX];
    int iParts = 0;
    for (int i = 0; i < iCount && iParts < DB2UTIL_NODES_MAX; i++)
        if (pentries[i].iPartition != -1)
            ausParts[iParts++] = static_cast<uint16_t>(pentries[i].iPartition);
    OASSERT(iParts > 0);
    pmap->sqlupi.pmaplen = 2 * SQL_PDB_MAP_SIZE;
    for (int i = 0; i < SQL_PDB_MAP_SIZE; i++)
        pmap->sqlupi.pmap[i] = ausParts[i % iParts];
    pmap->iNbTargetPart = iParts;

    vrktask* ptaskFirst = _firstOutput(ptaskSelect);
    OASSERT(ptaskFirst != NULL);
    db2utilColumnView source;
    _view(ptaskFirst, TOKEN_SOURCECOL, &source);
    *pulRc = _db2utilGetKeyType(&source, &pmap->sqlupi.sqlpartkey[0]);
    if (*pulRc != 0) {
        db2utilDestroyPartMap(pmap);
        return nullptr;
    }
    pmap->sqlupi.sqld = 1;
    pmap->pulKeyNumbers[0] = static_cast<uint32_t>(source.iNumero);
    pmap->ppcharKeyNames[0] = source.pcharName;
    vrkatom* patomCcsid = vrktaskInheritedAtom(ptaskSelect, TOKEN_CCSID);
    OASSERT(patomCcsid != NULL);
    pmap->ccsidMixed = patomCcsid->value.aus[1];
    return pmap;
}

ochar* db2utilHeader(db2utilPartMap* pmap, vrktask* ptaskSelect, int iPartition, int32_t iFormat, uint32_t* pulRc)
{
    OASSERT(pulRc != NULL);
    OMSGS_TRACE_IN("db2utilHeader");
    *pulRc = 0;
    db2utilPartMap* pmapOwn = nullptr;
    if (pmap == nullptr) {
        OASSERT(ptaskSelect != NULL);
        pmapOwn = _db2utilHeaderMap(ptaskSelect, pulRc);
        if (pmapOwn == nullptr) {
            OMSGS_TRACE_OUT("db2utilHeader", *pulRc);
            return nullptr;
        }
        pmap = pmapOwn;
        if (iPartition < 0) {
            vrkatom* patomCount = vrktaskInheritedAtom(ptaskSelect, TOKEN_NODES_NB);
            vrkatom* patomNodes = vrktaskInheritedAtom(ptaskSelect, TOKEN_NODES);
            const auto* pentries = reinterpret_cast<const db2utilNodeEntry*>(vrkatomGetValue(patomNodes));
            for (int i = 0; i < patomCount->value.i; i++) {
                if (pentries[i].iPartition != -1 && (pentries[i].usFlags & DB2UTIL_NODE_LOCAL) != 0) {
                    iPartition = pentries[i].iPartition;
                    break;
                }
            }
        }
    }

    int iEntries = pmap->sqlupi.pmaplen / 2;
    ochar* ptext = ocharCreate(iEntries < 2 ? 512 : 16384, OCHAR_CCSID_850);
    int iRc = ptext != nullptr ? 0 : OCHAR_RC_NO_MEMORY;
    if (iRc == 0)
        iRc = _append(ptext, "%d%s", iPartition, "\n");
    for (int i = 0; iRc == 0 && i < iEntries; i++) {
        iRc = _append(ptext, "%d ", static_cast<int>(pmap->sqlupi.pmap[i]));
        if (iRc == 0 && ((i + 1) % HEADER_MAP_PER_LINE == 0 || i == iEntries - 1))
            iRc = _append(ptext, "\n");
    }
    if (iRc == 0)
        iRc = _append(ptext, "===PDB===%s", "\n");
    if (iRc == 0)
        iRc = _append(ptext, "%d%s", static_cast<int>(pmap->sqlupi.sqld), "\n");
    for (uint16_t us = 0; iRc == 0 && us < pmap->sqlupi.sqld; us++) {
        int32_t iPos = 0, iWidth = 0;
        _db2utilGetKeyPos(iFormat, pmap->pulKeyNumbers[us], ptaskSelect, &iPos, &iWidth);
        iRc = _append(ptext, "Key: \"");
        if (iRc == 0)
            iRc = _appendName(ptext, pmap->ppcharKeyNames[us]);
        if (iRc == 0)
            iRc = _append(ptext, "\" %u %d %d %d%s", static_cast<unsigned>(pmap->sqlupi.sqlpartkey[us].sqltype),
                          static_cast<int>(static_cast<int16_t>(pmap->sqlupi.sqlpartkey[us].sqllen)),
                          static_cast<int>(iPos), static_cast<int>(iWidth), "\n");
    }
    if (iRc == 0)
        iRc = _append(ptext, "===PDB===%s", "\n");
    if (iRc == 0)
        iRc = ocharConvert(ptext, pmap->ccsidMixed);
    db2utilDestroyPartMap(pmapOwn);
    if (iRc != 0) {
        OMSGS_TRACE("db2utilHeader : text not made (0x%x)\n", static_cast<unsigned>(iRc));
        ocharDestroy(ptext);
        // Otherwise the text did not convert into the mixed CCSID.
        *pulRc = iRc == OCHAR_RC_NO_MEMORY ? _noMemory() : DB2UTIL_RC_MEMORY;
        OMSGS_TRACE_OUT("db2utilHeader", *pulRc);
        return nullptr;
    }
    OMSGS_TRACE_OUT("db2utilHeader", 0);
    return ptext;
}

// Only a partitioned instance (a partition list file) of release 0x0900 heads ASC files.
bool db2utilAscHeaderWanted(vrktask* ptaskSelect)
{
    const unsigned char* pucRelease = db2utilGetDBCfgItem(ptaskSelect, DB2UTIL_CFG_RELEASE);
    uint16_t usRelease = 0;
    if (pucRelease != nullptr)
        std::memcpy(&usRelease, pucRelease, sizeof(usRelease));
    if (usRelease != 0x0900)
        return false;
    vrkatom* patomNb = vrktaskInheritedAtom(ptaskSelect, TOKEN_NODES_NB);
    vrkatom* patomNodes = vrktaskInheritedAtom(ptaskSelect, TOKEN_NODES);
    int32_t iNbNode = patomNb != nullptr ? static_cast<int32_t>(vrkatomGetValue(patomNb)) : 0;
    auto* anode = patomNodes != nullptr ? reinterpret_cast<db2utilNodeEntry*>(vrkatomGetValue(patomNodes)) : nullptr;
    return !(iNbNode == 1 && anode != nullptr && (anode[0].usFlags & DB2UTIL_NODE_NOCFG));
}
