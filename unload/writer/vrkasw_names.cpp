// Target list of a writer: its base files, its paths with their file counters,
// and the reference name of a separate header file; and the names formed from
// them. Every output, LOB and header file name of the product is formed here.
// Equal paths share one counter and one base-file index, so their names never
// repeat.
#include "vrkasw_int.h"

#include "ochar.h"
#include "olist.h"
#include "ofail.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "vrk3tools.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

OMSGS_MODULE("$ASW", "$ASWD");

// Sequence numbers of the declared writer stop below this per base file and path.
constexpr int32_t kDECLARED_MAX_FILE = 1000;

// Splits a name at its last "." when that lies after the first character.
static int _vrkaswSplitName(ochar* pcharName, ochar** ppcharBase, ochar** ppcharExt)
{
    const char* pc = ocharGetBuffer(pcharName);
    int iLen = pcharName->iSizeUsed;
    int iDot = ocharRChr(pcharName, '.');
    int iBaseLen = iDot > 0 ? iDot : iLen;
    *ppcharBase = ocharCreateFromFixed(pc, iBaseLen, pcharName->usCCSID);
    int iExtLen = iDot > 0 ? iLen - iDot - 1 : 0;
    *ppcharExt = ocharCreateFromFixed(iExtLen > 0 ? pc + iDot + 1 : "", iExtLen, pcharName->usCCSID);
    return *ppcharBase != nullptr && *ppcharExt != nullptr;
}

// The text of a string as a C string: names are short, so a bounded copy.
static const char* _vrkaswText(ochar* pchar, char* pcCopy, size_t ulSize)
{
    size_t ulLen = pchar == nullptr ? 0 : static_cast<size_t>(pchar->iSizeUsed);
    if (ulLen >= ulSize)
        ulLen = ulSize - 1;
    if (ulLen > 0)
        std::memcpy(pcCopy, ocharGetBuffer(pchar), ulLen);
    pcCopy[ulLen] = '\0';
    return pcCopy;
}

vrkaswTargetList* _vrkaswCreateTargetList(int32_t iType, olist* plistPath, olist* plistBaseFile, ochar* pcharRefName,
                                          uint32_t ulFlags, uint32_t* pulRc)
{
    *pulRc = 0;
    if (plistBaseFile == nullptr || plistBaseFile->iItemCount <= 0) {
        *pulRc = VRKASW_RC_NO_BASEFILE;
        return nullptr;
    }
    auto* ptarget = static_cast<vrkaswTargetList*>(calloc(1, sizeof(vrkaswTargetList)));
    if (ptarget == nullptr) {
        *pulRc = VRKASW_RC_RESOURCE | errno;
        omsgsFMTEDO(vrku430e);
        return nullptr;
    }
    int32_t iStart = iType == VRKASW_T_DECLARED_WRITE ? 1 : 0;
    int32_t iNbFile = plistBaseFile->iItemCount;
    int32_t iNbPath = 1;
    olist* plistUsed =
        (plistPath != nullptr && !(ulFlags & VRKASW_F_STDOUT) && plistPath->iItemCount > 0) ? plistPath : nullptr;
    if (plistUsed != nullptr)
        iNbPath = plistUsed->iItemCount;
    OMSGS_TRACE("Target list: %d base files, %d paths\n", iNbFile, iNbPath);

    ptarget->apcharBaseFile = static_cast<ochar**>(calloc(static_cast<size_t>(iNbFile), sizeof(ochar*)));
    ptarget->apcharBaseExt = static_cast<ochar**>(calloc(static_cast<size_t>(iNbFile), sizeof(ochar*)));
    ptarget->apcharBasePath = static_cast<ochar**>(calloc(static_cast<size_t>(iNbPath), sizeof(ochar*)));
    ptarget->apiSequence = static_cast<int32_t**>(calloc(static_cast<size_t>(iNbPath), sizeof(int32_t*)));
    ptarget->aboSequenceOwned = static_cast<int32_t*>(calloc(static_cast<size_t>(iNbPath), sizeof(int32_t)));
    ptarget->aiSequenceOwner = static_cast<int32_t*>(calloc(static_cast<size_t>(iNbPath), sizeof(int32_t)));
    if (ptarget->apcharBaseFile == nullptr || ptarget->apcharBaseExt == nullptr || ptarget->apcharBasePath == nullptr ||
        ptarget->apiSequence == nullptr || ptarget->aboSequenceOwned == nullptr ||
        ptarget->aiSequenceOwner == nullptr) {
        *pulRc = VRKASW_RC_RESOURCE | errno;
        goto failure;
    }
    ptarget->iNbBasePath = iNbPath;

    {
        olistIterator it;
        olistIteratorInit(&it, plistBaseFile);
        for (int32_t i = 0; olistIteratorNext(&it); i++) {
            ptarget->iNbBaseFile = i + 1;
            auto* pcharName = static_cast<ochar*>(olistIteratorGetRef(&it));
            if (pcharName == nullptr ||
                !_vrkaswSplitName(pcharName, &ptarget->apcharBaseFile[i], &ptarget->apcharBaseExt[i])) {
                *pulRc = VRKASW_RC_STRING;
                goto failure;
            }
        }
    }

    for (int32_t i = 0; i < iNbPath; i++) {
        ochar* pcharPath = nullptr;
        if (plistUsed != nullptr) {
            olistIterator it;
            olistIteratorInit(&it, plistUsed);
            for (int32_t k = 0; k <= i; k++)
                olistIteratorNext(&it);
            auto* pcharGiven = static_cast<ochar*>(olistIteratorGetRef(&it));
            pcharPath = pcharGiven != nullptr ? ocharClone(pcharGiven) : nullptr;
        } else {
            const char* pzc = iType == VRKASW_T_DECLARED_WRITE ? "./" : "";
            pcharPath = ocharCreateFromFixed(pzc, static_cast<int>(strlen(pzc)), ptarget->apcharBaseFile[0]->usCCSID);
        }
        if (pcharPath == nullptr) {
            *pulRc = VRKASW_RC_STRING;
            goto failure;
        }
        ptarget->apcharBasePath[i] = pcharPath;
        int32_t j = 0;
        while (j < i && ocharCompare(ptarget->apcharBasePath[j], pcharPath, ' ') != 0)
            j++;
        if (j < i) {
            ptarget->apiSequence[i] = ptarget->apiSequence[j];
            ptarget->aiSequenceOwner[i] = ptarget->aiSequenceOwner[j];
            continue;
        }
        ptarget->apiSequence[i] = static_cast<int32_t*>(malloc(sizeof(int32_t)));
        if (ptarget->apiSequence[i] == nullptr) {
            *pulRc = VRKASW_RC_RESOURCE | errno;
            goto failure;
        }
        *ptarget->apiSequence[i] = iStart;
        ptarget->aboSequenceOwned[i] = 1;
        ptarget->aiSequenceOwner[i] = i;
        OMSGS_TRACE("Path %d has a counter of its own\n", i);
    }

    if (pcharRefName != nullptr && !_vrkaswSplitName(pcharRefName, &ptarget->pcharRefBase, &ptarget->pcharRefExt)) {
        *pulRc = VRKASW_RC_STRING;
        goto failure;
    }
    return ptarget;

failure:
    OMSGS_TRACE("Target list not built: 0x%x\n", static_cast<unsigned>(*pulRc));
    omsgsFMTEDO(vrku430e);
    _vrkaswDestroyTargetList(ptarget);
    return nullptr;
}

void _vrkaswDestroyTargetList(vrkaswTargetList* ptarget)
{
    if (ptarget == nullptr)
        return;
    for (int32_t i = 0; i < ptarget->iNbBaseFile; i++) {
        if (ptarget->apcharBaseFile[i] != nullptr)
            ocharDestroy(ptarget->apcharBaseFile[i]);
        if (ptarget->apcharBaseExt[i] != nullptr)
            ocharDestroy(ptarget->apcharBaseExt[i]);
    }
    for (int32_t i = 0; i < ptarget->iNbBasePath; i++) {
        if (ptarget->apcharBasePath[i] != nullptr)
            ocharDestroy(ptarget->apcharBasePath[i]);
        if (ptarget->aboSequenceOwned[i])
            free(ptarget->apiSequence[i]);
    }
    free(ptarget->apcharBaseFile);
    free(ptarget->apcharBaseExt);
    free(ptarget->apcharBasePath);
    free(ptarget->apiSequence);
    free(ptarget->aboSequenceOwned);
    free(ptarget->aiSequenceOwner);
    if (ptarget->pcharRefBase != nullptr)
        ocharDestroy(ptarget->pcharRefBase);
    if (ptarget->pcharRefExt != nullptr)
        ocharDestroy(ptarget->pcharRefExt);
    free(ptarget);
}

// Forms the name of path i, its current base file and sequence n. A name that
// does not fit the area is refused rather than cut: a cut name could be
// another file's.
[[nodiscard]] static uint32_t _vrkaswFormName(vrkasw* pasw, char* pcName, int32_t iPath, int32_t iBaseFile, int32_t n)
{
    vrkaswTargetList* ptarget = pasw->ptargetList;
    char acPath[VRKASW_NAME_SIZE], acBase[VRKASW_NAME_SIZE], acExt[VRKASW_NAME_SIZE];
    const char* pzcPath = _vrkaswText(ptarget->apcharBasePath[iPath], acPath, sizeof(acPath));
    const char* pzcBase = _vrkaswText(ptarget->apcharBaseFile[iBaseFile], acBase, sizeof(acBase));
    const char* pzcExt = _vrkaswText(ptarget->apcharBaseExt[iBaseFile], acExt, sizeof(acExt));
    int p = pasw->iPartition;
    // Room for every part at its largest, so that only the final test decides.
    char acName[3 * VRKASW_NAME_SIZE + 64];
    int iLen;
    if (n == 0 && *pzcExt == '\0')
        iLen = p < 0 ? snprintf(acName, sizeof(acName), "%s%s", pzcPath, pzcBase)
                     : snprintf(acName, sizeof(acName), "%s%s.%3.3i", pzcPath, pzcBase, p);
    else if (n == 0)
        iLen = p < 0 ? snprintf(acName, sizeof(acName), "%s%s.%s", pzcPath, pzcBase, pzcExt)
                     : snprintf(acName, sizeof(acName), "%s%s.%s.%3.3i", pzcPath, pzcBase, pzcExt, p);
    else
        iLen = p < 0 ? snprintf(acName, sizeof(acName), "%s%s.e%3.3i", pzcPath, pzcBase, n)
                     : snprintf(acName, sizeof(acName), "%s%s.e%3.3i.%3.3i", pzcPath, pzcBase, n, p);
    if (iLen < 0 || iLen >= VRKASW_NAME_SIZE ||
        static_cast<size_t>(ptarget->apcharBasePath[iPath]->iSizeUsed) >= sizeof(acPath) ||
        static_cast<size_t>(ptarget->apcharBaseFile[iBaseFile]->iSizeUsed) >= sizeof(acBase)) {
        omsgsDebug("Name of path %d too long\n", iPath);
        char acWhy[64];
        snprintf(acWhy, sizeof(acWhy), "NAME LONGER THAN %d BYTES", VRKASW_NAME_SIZE - 1);
        return orcFail(VRKASW_RC_TOO_LONG, vrku347e, "name", pzcBase, acWhy);
    }
    std::memcpy(pcName, acName, static_cast<size_t>(iLen) + 1);
    omsgsDebug("New file name |%s|\n", pcName);
    return 0;
}

// Base-file index of path i, shared by every path equal to it.
static int32_t* _vrkaswBaseFileOf(vrkasw* pasw, int32_t iPath)
{
    return &pasw->apWriter[pasw->ptargetList->aiSequenceOwner[iPath]]->iBaseFile;
}

// Takes the next number of a path for the declared writer; -1 when the path
// has none left.
static int32_t _vrkaswTakeDeclared(vrkasw* pasw, int32_t iPath, int32_t* piBaseFile)
{
    vrkaswTargetList* ptarget = pasw->ptargetList;
    int32_t* piCounter = ptarget->apiSequence[iPath];
    int32_t* piBase = _vrkaswBaseFileOf(pasw, iPath);
    if (*piBase >= ptarget->iNbBaseFile)
        return -1;
    if (*piCounter >= kDECLARED_MAX_FILE) {
        (*piBase)++;
        if (*piBase >= ptarget->iNbBaseFile)
            return -1;
        *piCounter = 1;
    }
    int32_t n = (*piCounter)++;
    *piBaseFile = *piBase;
    return n;
}

// True when a file holds the name: appended LOB files of an earlier run are
// named by that run's rows, so their names are not taken again.
static bool _vrkaswNameTaken(const char* pzcName)
{
    uint32_t ulRc = 0;
    return toolsSizeFile(pzcName, &ulRc, 0, 0) >= 0 || ulRc != (TOOLS_RC_ERRNO | ENOENT);
}

static int32_t _vrkaswDrawName(vrkasw* pasw, char* pcName, vrkaswWriter* paswWriter, uint32_t* pulRc);

int32_t _vrkaswGetNewFilename(vrkasw* pasw, char* pcName, vrkaswWriter* paswWriter, uint32_t* pulRc)
{
    bool boKeepTaken = paswWriter == nullptr && (pasw->ulFlags & VRKASW_F_APPEND);
    for (;;) {
        int32_t iPath = _vrkaswDrawName(pasw, pcName, paswWriter, pulRc);
        if (iPath < 0 || !boKeepTaken || !_vrkaswNameTaken(pcName))
            return iPath;
        OMSGS_TRACE("LOB file |%s| of an earlier run kept\n", pcName);
    }
}

static int32_t _vrkaswDrawName(vrkasw* pasw, char* pcName, vrkaswWriter* paswWriter, uint32_t* pulRc)
{
    *pulRc = 0;
    vrkaswTargetList* ptarget = pasw->ptargetList;
    int32_t iPath = -1, iBaseFile = 0, n = -1;
    if (paswWriter == nullptr) {
        if ((*pulRc = _vrkaswLock(pasw)) != 0)
            return -1;
        int32_t i = pasw->iNextPath;
        pasw->iNextPath = (i + 1) % pasw->iNbPath;
        for (int32_t k = 0; k < pasw->iNbPath && n < 0; k++) {
            int32_t iTry = (i + k) % pasw->iNbPath;
            n = _vrkaswTakeDeclared(pasw, iTry, &iBaseFile);
            if (n >= 0)
                iPath = iTry;
        }
        if ((*pulRc = _vrkaswUnlock(pasw)) != 0)
            return -1;
    } else {
        bool boLock = (pasw->ulFlags & VRKASW_F_LOCKED_NAMING) != 0;
        if (boLock && (*pulRc = _vrkaswLock(pasw)) != 0)
            return -1;
        iPath = paswWriter->iWriter;
        int32_t* piCounter = ptarget->apiSequence[iPath];
        int32_t* piBase = _vrkaswBaseFileOf(pasw, iPath);
        n = (*piCounter)++;
        if (n >= pasw->iMaxFile) {
            (*piBase)++;
            n = 1;
            *piCounter = 2;
        }
        if (*piBase >= ptarget->iNbBaseFile)
            n = -1;
        iBaseFile = *piBase;
        if (boLock && (*pulRc = _vrkaswUnlock(pasw)) != 0)
            return -1;
    }
    if (n < 0) {
        omsgsDebug("Every file name is used\n");
        *pulRc = VRKASW_RC_NO_NAME;
        return -1;
    }
    *pulRc = _vrkaswFormName(pasw, pcName, iPath, iBaseFile, n);
    return *pulRc == 0 ? iPath : -1;
}

uint32_t _vrkaswRemoveLaterPieces(vrkasw* pasw)
{
    vrkaswTargetList* ptarget = pasw->ptargetList;
    bool boDeclared = pasw->iType == VRKASW_T_DECLARED_WRITE;
    for (int32_t i = 0; i < ptarget->iNbBasePath && i < pasw->iNbWriter; i++) {
        // Equal paths draw from one counter: its owner sweeps for all of them.
        if (!ptarget->aboSequenceOwned[i])
            continue;
        // An earlier run's pieces follow one another without a gap, so the
        // first name that is free ends them. LOB files may leave one (a unit
        // whose values were all empty draws a name and writes nothing), and
        // their names are few: every one left is tried.
        for (;;) {
            char acName[VRKASW_NAME_SIZE];
            uint32_t ulRc = 0;
            int32_t iBaseFile = 0;
            int32_t n = boDeclared ? _vrkaswTakeDeclared(pasw, i, &iBaseFile) : 0;
            if (n < 0)
                break;
            if (boDeclared ? (ulRc = _vrkaswFormName(pasw, acName, i, iBaseFile, n)) != 0
                           : _vrkaswGetNewFilename(pasw, acName, pasw->apWriter[i], &ulRc) < 0) {
                if (ulRc == VRKASW_RC_NO_NAME)
                    break;
                return ulRc;
            }
            int iRemoved = toolsRemoveOwnFile(acName, &ulRc);
            if (iRemoved < 0)
                return ulRc;
            if (iRemoved == 0 && !boDeclared)
                break;
            if (iRemoved > 0)
                OMSGS_TRACE("File |%s| of an earlier run removed\n", acName);
        }
    }
    return 0;
}

void _vrkaswGetHeaderFilename(vrkasw* pasw, char* pcName)
{
    vrkaswTargetList* ptarget = pasw->ptargetList;
    char acRef[VRKASW_NAME_SIZE], acExt[VRKASW_NAME_SIZE];
    const char* pzcRef = _vrkaswText(ptarget->pcharRefBase, acRef, sizeof(acRef));
    const char* pzcExt = _vrkaswText(ptarget->pcharRefExt, acExt, sizeof(acExt));
    int p = pasw->iPartition;
    char acName[2 * VRKASW_NAME_SIZE + 32];
    int iLen;
    if (*pzcExt == '\0')
        iLen = p < 0 ? snprintf(acName, sizeof(acName), "%s", pzcRef)
                     : snprintf(acName, sizeof(acName), "%s.%4.4i", pzcRef, p);
    else
        iLen = p < 0 ? snprintf(acName, sizeof(acName), "%s.%s", pzcRef, pzcExt)
                     : snprintf(acName, sizeof(acName), "%s.%s.%3.3i", pzcRef, pzcExt, p);
    // The reference name comes from a checked option; one too long is cut at
    // the area, never written past it.
    size_t ulLen = iLen < 0 ? 0 : static_cast<size_t>(iLen);
    if (ulLen >= VRKASW_NAME_SIZE)
        ulLen = VRKASW_NAME_SIZE - 1;
    std::memcpy(pcName, acName, ulLen);
    pcName[ulLen] = '\0';
}
