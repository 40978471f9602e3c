// Links from a SELECT to its writers: creation with the arrays of the link's
// type, the start of its writers from the SELECT's output options (limits,
// buffer sizes, output mode, headers), their stop, and the procedure that the
// writers call for every file they complete.
#include "vrk3unload_int.h"

#include "oassert.h"
#include "obf.h"
#include "ochar.h"
#include "ofail.h"
#include "olist.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "orc.h"
#include "vrk3db2util.h"
#include "vrk3token.h"
#include "vrk3udb.h"
#include "vrkasw.h"
#include "vrkatom.h"
#include "vrktask.h"
#include "vrkucixf.h"

#include <cstdlib>
#include <cstring>

// Builds, starts and stops the set of asynchronous writers that carry one SELECT's rows to its
// files. vrkunloadCreateLink fixes how many writers there are, which partition each stands for and
// how many producers write into each. vrkunloadInitLink reads the SELECT's options and fills apasw
// from those arrays. Each writer gets _vrkunloadEndingProc as its callback, which may run on
// several writer threads and so locks the task where it changes it. The order is create, init,
// stop, destroy: stop releases the writers, destroy only the link's own memory, and stop is also
// what cleans up after an init that failed halfway.
OMSGS_MODULE("$UNLOAD", "$UNLOADD");

// A zeroed array of n entries, at least one, so that an empty one is no failure.
template <typename T>
static T* _vrkunloadArray(int64_t n)
{
    // calloc may answer null for zero bytes, which callers would take for a memory failure; the
    // zeroes also let the stop and destroy procedures run over a half-filled link.
    return static_cast<T*>(calloc(static_cast<size_t>(n > 0 ? n : 1), sizeof(T)));
}

// Takes over plistFile and plistDir on every path, a failed one included, so the caller must not
// free them afterwards; pbfPart is cloned and stays the caller's. On failure the answer is null
// with the reason in *pulRc. The writers themselves are made later, by vrkunloadInitLink.
vrkunloadLink* vrkunloadCreateLink(int32_t iType, vrktask* ptaskSelect, obf* pbfPart, int32_t iMaxTask,
                                   olist* plistFile, olist* plistDir, uint32_t* pulRc)
{
    *pulRc = 0;
    // Zeroed, so that every failure further down can hand the partly built link to
    // vrkunloadDestroyLink.
    auto* plink = static_cast<vrkunloadLink*>(calloc(1, sizeof(vrkunloadLink)));
    if (plink == nullptr) {
        // No link exists yet to own the lists, so they are released here by hand.
        if (plistFile != nullptr)
            olistDestroy(plistFile);
        if (plistDir != nullptr)
            olistDestroy(plistDir);
        *pulRc = VRKUNLOAD_RC_MEMORY;
        omsgsFMTEDO(vrku430e);
        return nullptr;
    }
    plink->iType = iType;
    plink->ptaskSelect = ptaskSelect;
    plink->pbfPart = obfClone(pbfPart);
    // MAXTASK 0 would give a writer no producer at all.
    plink->iMaxTask = iMaxTask > 0 ? iMaxTask : 1;
    plink->plistFile = plistFile;
    plink->plistDir = plistDir;
    if (plink->pbfPart == nullptr)
        *pulRc = VRKUNLOAD_RC_MEMORY;
    // ulBits counts the partition positions of the bitmap, iParts only the selected ones. After a
    // failed clone both are 0 and the switch is skipped.
    uint32_t ulBits = plink->pbfPart != nullptr ? obfGetSize(plink->pbfPart) : 0;
    int32_t iParts = plink->pbfPart != nullptr ? static_cast<int32_t>(obfGetNbSet(plink->pbfPart)) : 0;
    // No more tasks can produce at once than there are partitions to read: MAXTASK 8 over 3
    // partitions gives 3 producers, MAXTASK 2 over 3 gives 2. Over no partition it is 0, which
    // vrkunloadInitLink turns into one gate.
    int32_t iProducers = plink->iMaxTask < iParts ? plink->iMaxTask : iParts;
    if (*pulRc == 0)
        switch (iType) {
        case VRKUNLOAD_T_AGGREGATE:
            plink->iNbAsw = 1;
            plink->aiPartition = _vrkunloadArray<int32_t>(1);
            plink->aiNbGate = _vrkunloadArray<int32_t>(1);
            if (plink->aiPartition == nullptr || plink->aiNbGate == nullptr) {
                *pulRc = VRKUNLOAD_RC_MEMORY;
                break;
            }
            // One writer takes the rows of all partitions, so it carries -1 in place of a
            // partition number.
            plink->aiPartition[0] = -1;
            plink->aiNbGate[0] = iProducers;
            break;
        case VRKUNLOAD_T_SEPARATE:
            plink->iNbAsw = iParts;
            // aiPartition is indexed by writer, whereas aiAswOfPart and aiNbGate are indexed by
            // partition number and therefore have ulBits entries.
            plink->aiPartition = _vrkunloadArray<int32_t>(iParts);
            plink->aiAswOfPart = _vrkunloadArray<int32_t>(ulBits);
            plink->aiNbGate = _vrkunloadArray<int32_t>(ulBits);
            if (plink->aiPartition == nullptr || plink->aiAswOfPart == nullptr || plink->aiNbGate == nullptr) {
                *pulRc = VRKUNLOAD_RC_MEMORY;
                break;
            }
            // With partitions 1 and 3 selected out of 4 positions, aiPartition becomes {1, 3},
            // aiAswOfPart {0, 0, 0, 1} and aiNbGate {0, 1, 0, 1}. An unselected partition also
            // reads writer 0 in aiAswOfPart, so only its zero in aiNbGate tells it apart.
            for (uint32_t p = 0, k = 0; p < ulBits; p++)
                if (obfGet(plink->pbfPart, p)) {
                    plink->aiPartition[k] = static_cast<int32_t>(p);
                    plink->aiAswOfPart[p] = static_cast<int32_t>(k++);
                    // Each partition has a writer of its own, so one producer is enough whatever
                    // MAXTASK says.
                    plink->aiNbGate[p] = 1;
                }
            break;
        case VRKUNLOAD_T_REPART: {
            obf* pbfTarget = obfCreate(VRKUNLOAD_TARGET_BITS);
            if (pbfTarget == nullptr) {
                *pulRc = VRKUNLOAD_RC_MEMORY;
                break;
            }
            // The set bits are counted and turned into writers below, so a stray one would make a
            // writer for a partition that is no target.
            obfClearAll(pbfTarget);
            uint32_t ulRc = 0;
            // The map stays in the link, because vrkunloadInitLink builds the writers' headers
            // from it; the bitmap of targets is needed only until the arrays are filled.
            plink->pPartMap = db2utilCreatePartMap(ptaskSelect, &ulRc);
            if (plink->pPartMap != nullptr)
                ulRc = db2utilGetPartMap(ptaskSelect, plink->pPartMap, pbfTarget);
            *pulRc = _vrkunloadPartRc(ulRc);
            if (*pulRc == 0) {
                plink->iNbAsw = static_cast<int32_t>(obfGetNbSet(pbfTarget));
                // The number of partition positions, not of targets: iNbAsw counts only the bits
                // that are set.
                plink->iNbPartMap = static_cast<int32_t>(obfGetSize(pbfTarget));
                plink->aiPartition = _vrkunloadArray<int32_t>(plink->iNbAsw);
                plink->aiNbGate = _vrkunloadArray<int32_t>(plink->iNbAsw);
                if (plink->aiPartition == nullptr || plink->aiNbGate == nullptr)
                    *pulRc = VRKUNLOAD_RC_MEMORY;
            }
            if (*pulRc == 0)
                for (uint32_t p = 0, k = 0; p < obfGetSize(pbfTarget); p++)
                    if (obfGet(pbfTarget, p)) {
                        plink->aiPartition[k] = static_cast<int32_t>(p);
                        // Each target gets a gate for every producer, since the source partition
                        // does not decide where a row goes. Here aiNbGate is indexed by writer,
                        // unlike in a separate link.
                        plink->aiNbGate[k++] = iProducers;
                    }
            obfDestroy(pbfTarget);
            break;
        }
        default: OASSERT(!"link of no known type");
        }
    if (*pulRc == 0) {
        // The slots start null, and vrkunloadStopLink skips those that vrkunloadInitLink did not
        // reach.
        plink->apasw = _vrkunloadArray<vrkasw*>(plink->iNbAsw);
        if (plink->apasw == nullptr)
            *pulRc = VRKUNLOAD_RC_MEMORY;
    }
    if (*pulRc != 0) {
        // Only the memory failure gets its message here; another code of the partition map is
        // passed on as it came.
        if (*pulRc == VRKUNLOAD_RC_MEMORY)
            omsgsFMTEDO(vrku430e);
        vrkunloadDestroyLink(plink);
        return nullptr;
    }
    return plink;
}

// Accepts null and a partly built link. It frees the array of writer pointers but not the writers,
// so vrkunloadStopLink must have run first on a link that was initialised.
void vrkunloadDestroyLink(vrkunloadLink* plink)
{
    if (plink == nullptr)
        return;
    if (plink->pbfPart != nullptr)
        obfDestroy(plink->pbfPart);
    if (plink->plistFile != nullptr)
        olistDestroy(plink->plistFile);
    if (plink->plistDir != nullptr)
        olistDestroy(plink->plistDir);
    free(plink->apasw);
    free(plink->aiPartition);
    free(plink->aiAswOfPart);
    free(plink->aiNbGate);
    if (plink->pPartMap != nullptr)
        db2utilDestroyPartMap(plink->pPartMap);
    free(plink);
}

// ---------------------------------------------------------------------------
// The writers' ending procedure.

static void* _vrkunloadCloneString(void* pchar)
{
    return ocharClone(static_cast<ochar*>(pchar));
}

static void _vrkunloadDestroyString(void* pchar)
{
    ocharDestroy(static_cast<ochar*>(pchar));
}

// Appends the name to the SELECT's OUTPUT_LIST, which the LOAD statements
// are made from. The task lock serialises the writer threads of the SELECT.
static void _vrkunloadAddOutputName(vrktask* ptask, const char* pzcFile)
{
    // Held from the lookup to the append: two files ending together could otherwise both find no
    // list and each add one.
    vrktaskLock(ptask);
    vrkatom* patom = vrktaskOwnAtom(ptask, TOKEN_OUTPUT_LIST);
    olist* plist = patom != nullptr ? reinterpret_cast<olist*>(vrkatomGetValue(patom)) : nullptr;
    if (patom == nullptr) {
        // The two callbacks let the list copy its names and free them, so it does not depend on
        // pzcFile after the call.
        plist = olistCreateRef(_vrkunloadCloneString, _vrkunloadDestroyString);
        patom = plist != nullptr ? vrkatomCreate(vrktaskTokenName(TOKEN_OUTPUT_LIST), AT_OLIST, 0,
                                                 reinterpret_cast<uintptr_t>(plist), nullptr, nullptr)
                                 : nullptr;
        if (patom == nullptr || vrktaskAddAtom(ptask, patom) != 0) {
            // Once the atom exists it holds the list, so destroying the atom is enough; the list
            // is freed directly only when no atom could be made.
            if (patom != nullptr)
                vrkatomDestroy(patom);
            else if (plist != nullptr)
                olistDestroy(plist);
            plist = nullptr;
        }
    }
    ochar* pcharName =
        plist != nullptr ? ocharCreateFromFixed(pzcFile, static_cast<int>(strlen(pzcFile)), 850) : nullptr;
    olistRefItem* pitem = pcharName != nullptr ? olistCreateRefItem(plist, OLIST_REF_OWNED, pcharName) : nullptr;
    // The item takes over the name; without an item the name still belongs to this procedure.
    if (pitem != nullptr)
        olistAppend(plist, pitem);
    else if (pcharName != nullptr)
        ocharDestroy(pcharName);
    vrktaskUnlock(ptask);
    // A null item stands for a failure at any step above: list, atom, name or item. The message
    // waits until the lock is released.
    if (pitem == nullptr)
        omsgsFMTEDO(vrku430e);
}

// Gives an empty text for an absent option, so that the messages can format the result without a
// check.
static const char* _vrkunloadText(vrktask* ptask, int iToken)
{
    const ochar* pchar = vrktaskOwnText(ptask, iToken);
    return pchar != nullptr ? ocharGetBuffer(pchar) : "";
}

void _vrkunloadEndingProc(const char* pzcFile, int64_t llRecords, void* pEndingParm, vrktask* ptask)
{
    auto* pcharHost = static_cast<ochar*>(pEndingParm);
    const char* pzcHost = pcharHost != nullptr ? ocharGetBuffer(pcharHost) : "";
    // The return must come before the options are read, as a header file has no task to read them
    // from.
    if (ptask == nullptr) {
        omsgsFMTEDO(vrku381i, pzcHost, pzcFile);
        return;
    }
    vrkatom* patomFormat = vrktaskOwnAtom(ptask, TOKEN_FORMAT);
    int32_t iFormat = patomFormat != nullptr ? static_cast<int32_t>(vrkatomGetValue(patomFormat)) : 0;
    if (iFormat == FORMAT_ASC || iFormat == FORMAT_DSNTIAUL)
        _vrkunloadAddOutputName(ptask, pzcFile);
    omsgsFMTEDO(vrku410i, static_cast<long>(llRecords), pzcHost, _vrkunloadText(ptask, TOKEN_TBQUALIFIER),
                _vrkunloadText(ptask, TOKEN_TBNAME), pzcFile);
    // A text file's code page follows the locale unless the control file names one: said
    // for each file, so that a run from cron or a container does not write 819 unseen.
    if (iFormat == FORMAT_DEL || iFormat == FORMAT_DELIMITED || iFormat == FORMAT_ASC) {
        vrkatom* patomCcsid = vrktaskInheritedAtom(ptask, TOKEN_CCSID);
        if (patomCcsid != nullptr && patomCcsid->ulAtomType == AT_TRISHORT)
            omsgsFMTEDO(vrku502i, pzcFile, static_cast<int>(patomCcsid->value.aus[1]));
    }
}

// ---------------------------------------------------------------------------
// Writers of a link.

// A size option (unit, count) in bytes; -1 when absent.
static int64_t _vrkunloadSize(vrktask* ptask, int iToken)
{
    vrkatom* patom = vrktaskInheritedAtom(ptask, iToken);
    if (patom == nullptr)
        return -1;
    // Widened to 64 bits before the shift: unit 2 with count 5 gives 5,242,880, and unit 3 with
    // count 4 gives 4,294,967,296, which 32 bits could not hold. A unit other than 1, 2 or 3
    // leaves the count in bytes.
    int64_t llCount = patom->value.ai[1];
    switch (patom->value.ai[0]) {
    case 1: return llCount << 10;
    case 2: return llCount << 20;
    case 3: return llCount << 30;
    default: return llCount;
    }
}

// For options that must be present on the task or be inherited; unlike _vrkunloadSize it has no
// value for an absent one and asserts instead.
static int32_t _vrkunloadInteger(vrktask* ptask, int iToken)
{
    vrkatom* patom = vrktaskInheritedAtom(ptask, iToken);
    OASSERT(patom != NULL);
    return static_cast<int32_t>(vrkatomGetValue(patom));
}

bool _vrkunloadOutputAppends(vrktask* ptaskSelect)
{
    vrkatom* patomOutput = vrktaskInheritedAtom(ptaskSelect, TOKEN_OUTPUT);
    auto* plistItems = patomOutput != nullptr ? reinterpret_cast<olist*>(vrkatomGetValue(patomOutput)) : nullptr;
    // Only the first item is looked at. An absent or empty OUTPUT gives false, and
    // vrkunloadInitLink treats that case as standard output before it asks.
    return plistItems != nullptr && plistItems->iItemCount > 0 &&
           !(static_cast<udbOutFile*>(plistItems->pitemTop)->ulFlags & UDB_OUT_REPLACE);
}

// Makes and initialises the writers one by one and stops at the first failure. Those already made
// stay in apasw, so the caller must run vrkunloadStopLink after a failure too.
uint32_t vrkunloadInitLink(vrkunloadLink* plink, int32_t boShared, int32_t iNbThread, ochar* pcharHost)
{
    vrktask* ptask = plink->ptaskSelect;
    vrkatom* patomRows = vrktaskInheritedAtom(ptask, TOKEN_MAXROWS);
    int64_t llRows = patomRows != nullptr ? static_cast<int32_t>(vrkatomGetValue(patomRows)) : -1;
    int64_t llSize = _vrkunloadSize(ptask, TOKEN_SIZELIMIT);
    int64_t llMaxSize = _vrkunloadSize(ptask, TOKEN_FILEMAXSIZE);
    OMSGS_TRACE("Limits: rows = %lld, size = %lld, maxsize = %lld\n", static_cast<long long>(llRows),
                static_cast<long long>(llSize), static_cast<long long>(llMaxSize));
    // An absent limit is -1, so a limit of 0 still counts as one and selects the limited writer.
    // FILEMAXSIZE plays no part in this choice.
    int32_t iType = llRows >= 0 || llSize >= 0 ? VRKASW_T_ASYNC_LIMITED_WRITE : VRKASW_T_ASYNC_WRITE;
    uint32_t ulFlags = boShared ? VRKASW_F_SHARED : 0;
    if (plink->plistDir != nullptr && plink->plistDir->iItemCount > 1)
        ulFlags |= VRKASW_F_LOCKED_NAMING;
    int32_t iBufSize = _vrkunloadInteger(ptask, TOKEN_BUFSIZE);
    // A buffer need not be larger than the largest file: with BUFSIZE 262,144 and FILEMAXSIZE
    // 65,536 it becomes 65,536. The cast loses nothing, because the value is below an int32_t; -1
    // and 0 leave BUFSIZE alone.
    if (llMaxSize > 0 && llMaxSize < iBufSize)
        iBufSize = static_cast<int32_t>(llMaxSize);
    int32_t iShmSize = _vrkunloadInteger(ptask, TOKEN_SHMMAXSIZE);
    OMSGS_TRACE("Bufsize = %d, Shmsize = %d\n", iBufSize, iShmSize);

    vrkatom* patomOutput = vrktaskInheritedAtom(ptask, TOKEN_OUTPUT);
    auto* plistItems = patomOutput != nullptr ? reinterpret_cast<olist*>(vrkatomGetValue(patomOutput)) : nullptr;
    if (plistItems == nullptr || plistItems->iItemCount == 0)
        ulFlags |= VRKASW_F_STDOUT | VRKASW_F_CREATE;
    else
        ulFlags |= _vrkunloadOutputAppends(ptask) ? VRKASW_F_APPEND : VRKASW_F_CREATE;

    vrkatom* patomHeader = vrktaskInheritedAtom(ptask, TOKEN_HEADER);
    OASSERT(patomHeader != NULL);
    uint32_t ulHeaderFlag = 0;
    ochar* pcharHeaderName = nullptr;
    switch (static_cast<int32_t>(patomHeader->value.dim.ulWord)) {
    case EBCDIC_ALL: ulHeaderFlag = VRKASW_F_HEADER_ALL; break;
    case EBCDIC_FIR: ulHeaderFlag = VRKASW_F_HEADER_FIRST; break;
    case EBCDIC_NON: break;
    case EBCDIC_EXT:
        ulHeaderFlag = VRKASW_F_HEADER_EXTERNAL;
        // Borrowed from the HEADER option and handed to every writer, so it is not freed here.
        pcharHeaderName = patomHeader->value.dim.pchar;
        break;
    default: OASSERT(!"HEADER of no known kind");
    }

    vrkatom* patomFormat = vrktaskOwnAtom(ptask, TOKEN_FORMAT);
    OASSERT(patomFormat != NULL);
    int32_t iFormat = static_cast<int32_t>(vrkatomGetValue(patomFormat));
    OMSGS_TRACE("Format asked: %d\n", iFormat);
    bool boAscHeader = false;
    if (iFormat == FORMAT_ASC) {
        OMSGS_TRACE("Fetch DB2 Release\n");
        // Asked once before the loop, as the answer is the same for every writer.
        boAscHeader = db2utilAscHeaderWanted(ptask);
    }

    OMSGS_TRACE("Nb asw needed = %d\n", plink->iNbAsw);
    // The bound of k depends on how the link type indexes aiNbGate: by partition, by writer, or a
    // single entry.
    int32_t iNbGateEntries = plink->iType == VRKUNLOAD_T_SEPARATE ? static_cast<int32_t>(obfGetSize(plink->pbfPart))
                             : plink->iType == VRKUNLOAD_T_REPART ? plink->iNbAsw
                                                                  : 1;
    uint32_t ulRc = 0;
    // i counts writers while k walks aiNbGate. In a separate link k skips the unselected
    // partitions, so with {0, 1, 0, 1} writer 0 uses entry 1 and writer 1 entry 3; in the other
    // types the two run together.
    for (int32_t i = 0, k = 0; i < plink->iNbAsw && ulRc == 0; i++, k++) {
        int32_t iPartition = plink->aiPartition[i];
        OMSGS_TRACE("Partition number for asw %d: %d\n", i, iPartition);
        uint32_t ulWriterFlags = ulFlags;
        ochar* pcharHeader = nullptr;
        uint32_t ulHeaderRc = 0;
        // A format that matches no branch below gets neither a header nor the header flag, even
        // when HEADER asks for one.
        if (ulHeaderFlag != 0) {
            if (plink->iType == VRKUNLOAD_T_REPART) {
                pcharHeader = db2utilHeader(plink->pPartMap, ptask, iPartition, iFormat, &ulHeaderRc);
                // This header is built for one target partition and belongs to its writer, which
                // VRKASW_F_OWN_HEADER says.
                ulWriterFlags |= ulHeaderFlag | VRKASW_F_OWN_HEADER;
            } else if (iFormat == FORMAT_IXF) {
                vrkatom* patomIxf = vrktaskOwnAtom(ptask, TOKEN_HEADER_IXF);
                // All writers share the header text held by the task's atom, so the ownership flag
                // must stay off, or it would be freed more than once.
                pcharHeader = patomIxf != nullptr ? reinterpret_cast<ochar*>(vrkatomGetValue(patomIxf)) : nullptr;
                ulWriterFlags |= ulHeaderFlag;
            } else if (boAscHeader) {
                pcharHeader = db2utilHeader(nullptr, ptask, iPartition, iFormat, &ulHeaderRc);
                ulWriterFlags |= ulHeaderFlag | VRKASW_F_OWN_HEADER;
            }
        }
        if (ulHeaderRc != 0) {
            ulRc = ulHeaderRc;
            break;
        }
        // An entry past the last one, where no producer is counted (a link
        // over no partition), gives the writer one gate: no table part writes
        // into it and it makes its empty file.
        while (k < iNbGateEntries && plink->aiNbGate[k] == 0)
            k++;
        int32_t iProducers = k < iNbGateEntries ? plink->aiNbGate[k] : 1;
        // No VRKASW_F_ONE_WRITER: with many consumers a file's single writer
        // thread is the serial part, and its helpers write the same bytes.
        OMSGS_TRACE("Before creating asw %d\n", i);
        // Every producer needs a gate for each of its threads: 3 producers with 4 threads make 12.
        plink->apasw[i] =
            vrkaswCreate(iType, iProducers * iNbThread, iBufSize, llMaxSize, llSize, llRows, ulWriterFlags,
                         plink->plistFile, plink->plistDir, iPartition, _vrkunloadEndingProc, iShmSize, pcharHost,
                         ptask, pcharHeader, pcharHeaderName, &ulRc);
        OMSGS_TRACE("After creating asw %d: rc = 0x%x\n", i, ulRc);
        // No writer exists to take over the header built for it, so it is freed here; the flag
        // keeps the borrowed IXF header out of this.
        if (plink->apasw[i] == nullptr && (ulWriterFlags & VRKASW_F_OWN_HEADER) && pcharHeader != nullptr)
            ocharDestroy(pcharHeader);
        // An IXF file ends with its closing record, as DB2's exports do.
        if (plink->apasw[i] != nullptr && ulRc == 0 && iFormat == FORMAT_IXF && pcharHeader != nullptr) {
            // The closing record is derived from the header and must be set before vrkaswInit. A
            // memory failure is read from the flag, not from a null trailer, and then leaves the
            // writer uninitialised for vrkunloadStopLink to destroy.
            bool boNoMemory = false;
            ochar* pcharTrailer = vrkucixfTrailer(pcharHeader, &boNoMemory);
            if (boNoMemory)
                ulRc = orcNoMemory(VRKUNLOAD_RC_MEMORY, "WRITING A PC/IXF FILE");
            vrkaswSetTrailer(plink->apasw[i], pcharTrailer);
        }
        if (plink->apasw[i] != nullptr && ulRc == 0) {
            ulRc = vrkaswInit(plink->apasw[i]);
            OMSGS_TRACE("Asw %d initialized: rc = 0x%x\n", i, ulRc);
        }
    }
    return ulRc;
}

// Also serves a link whose start failed partway, since empty slots are skipped. The answer joins
// the codes of all writers, so a failure of one does not keep the others from being destroyed.
uint32_t vrkunloadStopLink(vrkunloadLink* plink, int32_t boError)
{
    if (plink->apasw == nullptr)
        return 0;
    // A pass of its own, so that every writer has been told of the error before the first one is
    // destroyed.
    if (boError)
        for (int32_t i = 0; i < plink->iNbAsw; i++)
            if (plink->apasw[i] != nullptr)
                vrkaswNotifyError(plink->apasw[i]);
    uint32_t ulRc = 0;
    for (int32_t i = 0; i < plink->iNbAsw; i++)
        if (plink->apasw[i] != nullptr) {
            uint32_t ulDestroy = vrkaswDestroy(plink->apasw[i]);
            ulRc = orcJoin(ulRc, ulDestroy);
            plink->apasw[i] = nullptr; // a second stop destroys nothing twice
        }
    return ulRc;
}
