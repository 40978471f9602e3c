// The unload of one table part: the object with its per-SELECT entries (WHERE,
// expressions, partitioning keys, sampling, gates, LOB writer), the access
// object over containers or a backup image, the units with their converters,
// buffers and evaluator contexts, and the run: consumers in threads of their
// own, their wait, and the release of the page readers on every path.
#include "vrk3unload_int.h"

#include "oassert.h"
#include "obf.h"
#include "ochaine.h"
#include "ochar.h"
#include "oconvert.h"
#include "olist.h"
#include "ofail.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "orc.h"
#include "orow.h"
#include "osysibm.h"
#include "vrk3db2util.h"
#include "vrk3config.h"
#include "vrk3token.h"
#include "vrk3udb.h"
#include "vrkasw.h"
#include "vrkatom.h"
#include "vrkcol.h"
#include "vrkeval.h"
#include "vrknode.h"
#include "vrktask.h"
#include "vrkts.h"
#include "vrkucasc.h"
#include "vrkucdel.h"
#include "vrkucixf.h"
#include "vrkucore.h"
#include "vrkuctia.h"

#include <algorithm>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>

OMSGS_MODULE("$UNLOAD", "$UNLOADD");

// The LOB writer's buffer: the writer raises it to its own minimum.
constexpr int32_t VRKUNLOAD_LOB_BUFFER = 100000;
constexpr int64_t VRKUNLOAD_LLS_FILE_MAX = 2147483647;
constexpr uint32_t VRKUNLOAD_ASW_LLS = 0x0800;

[[nodiscard]] static uint32_t _vrkunloadMemory()
{
    return orcFail(VRKUNLOAD_RC_MEMORY, vrku430e);
}

// ---------------------------------------------------------------------------
// Creation.

// Zeroed memory on cache lines of its own, for what consumer threads write
// for every row or read beside such words; none when out of memory. Freed
// with _vrkunloadFreeLines.
static void* _vrkunloadAllocLines(size_t ulSize)
{
    size_t ulRounded = (ulSize + VRKUNLOAD_LINE - 1) / VRKUNLOAD_LINE * VRKUNLOAD_LINE;
    if (ulRounded == 0)
        ulRounded = VRKUNLOAD_LINE;
    void* pv = ::operator new (ulRounded, std::align_val_t{VRKUNLOAD_LINE}, std::nothrow);
    if (pv != nullptr)
        std::memset(pv, 0, ulRounded);
    return pv;
}

static void _vrkunloadFreeLines(void* pv)
{
    ::operator delete (pv, std::align_val_t{VRKUNLOAD_LINE});
}

// A unit's row and work buffer: zero pages straight from the system, faulted
// only where a record reaches them. Most of an output buffer six records long
// is never used, and clearing it cost every unit its pages at the start.
// Freed with _vrkunloadFreeArea and the same size.
static unsigned char* _vrkunloadAllocArea(int32_t iSize)
{
    void* pv = mmap(nullptr, static_cast<size_t>(std::max(iSize, 1)), PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return pv != MAP_FAILED ? static_cast<unsigned char*>(pv) : nullptr;
}

static void _vrkunloadFreeArea(unsigned char* pc, int32_t iSize)
{
    if (pc != nullptr)
        munmap(pc, static_cast<size_t>(std::max(iSize, 1)));
}

vrkunload* vrkunloadCreate(int32_t iPartition, int32_t iNbThread, int32_t iNbSelect, uint32_t ulFlags, uint32_t* pulRc)
{
    OASSERT(iNbThread >= 1);
    auto* punload = static_cast<vrkunload*>(_vrkunloadAllocLines(sizeof(vrkunload)));
    if (punload == nullptr) {
        *pulRc = orcFail(VRKUNLOAD_RC_MEMORY, vrku430e);
        return nullptr;
    }
    punload->iPartition = iPartition;
    punload->iNbThread = iNbThread;
    punload->iNbSelect = iNbSelect;
    punload->ulFlags = ulFlags | VRKUNLOAD_F_OWN_UNIT;
    punload->punitFirst = static_cast<vrkunloadUnit*>(_vrkunloadAllocLines(sizeof(vrkunloadUnit)));
    // Linked at once: the unit's release reads the count of SELECTs through it.
    if (punload->punitFirst != nullptr)
        punload->punitFirst->punload = punload;
    punload->aunloadSelect = static_cast<vrkunloadSelect*>(
        _vrkunloadAllocLines(static_cast<size_t>(iNbSelect > 0 ? iNbSelect : 1) * sizeof(vrkunloadSelect)));
    if (punload->punitFirst == nullptr || punload->aunloadSelect == nullptr) {
        // Nothing was opened yet: only memory goes.
        (void)vrkunloadDestroy(punload);
        *pulRc = orcFail(VRKUNLOAD_RC_MEMORY, vrku430e);
        return nullptr;
    }
    for (int32_t i = 0; i < iNbSelect; i++)
        punload->aunloadSelect[i].punload = punload;
    OMSGS_TRACE("Unload created: partition %d, %d threads, %d selects\n", iPartition, iNbThread, iNbSelect);
    return punload;
}

// ---------------------------------------------------------------------------
// Per-SELECT set-up.

[[nodiscard]] static uint32_t _vrkunloadInitKeys(vrkunloadSelect* pselect, vrkunloadLink* plink, int32_t iNbThread)
{
    if (plink->pPartMap == nullptr)
        return 0;
    vrktask* ptask = plink->ptaskSelect;
    if (plink->pPartMap->ulKind == DB2UTIL_TARGET_KEYS) {
        vrkatom* patomKeys = vrktaskInheritedAtom(ptask, TOKEN_TARGET_TBKEYS);
        OASSERT(patomKeys != NULL);
        pselect->iNbKey = patomKeys->value.pchaine != nullptr ? patomKeys->value.pchaine->iItemCount : 0;
        pselect->acoldefKey = static_cast<orowColDef*>(
            calloc(static_cast<size_t>(pselect->iNbKey > 0 ? pselect->iNbKey : 1), sizeof(orowColDef)));
        if (pselect->acoldefKey == nullptr)
            return VRKUNLOAD_RC_MEMORY;
    }
    // The partitioning code rewrites its record for every row: one per unit.
    pselect->appartKey = static_cast<db2utilPartKey**>(calloc(static_cast<size_t>(iNbThread), sizeof(void*)));
    if (pselect->appartKey == nullptr)
        return VRKUNLOAD_RC_MEMORY;
    for (int32_t u = 0; u < iNbThread; u++) {
        uint32_t ulRc = 0;
        pselect->appartKey[u] = db2utilCreatePartKey(plink->pPartMap, &ulRc);
        if (ulRc != 0)
            return _vrkunloadPartRc(ulRc);
    }
    return 0;
}

[[nodiscard]] static uint32_t _vrkunloadInitGates(vrkunloadSelect* pselect, vrkunloadLink* plink, int32_t iNbThread,
                                                  int32_t iPartition)
{
    switch (plink->iType) {
    case VRKUNLOAD_T_AGGREGATE: pselect->iNbGate = plink->iNbAsw; break;
    case VRKUNLOAD_T_SEPARATE: pselect->iNbGate = 1; break;
    default: pselect->iNbGate = plink->iNbPartMap; break;
    }
    pselect->aapaswGate = static_cast<vrkaswGate***>(calloc(static_cast<size_t>(iNbThread), sizeof(void*)));
    if (pselect->aapaswGate == nullptr)
        return VRKUNLOAD_RC_MEMORY;
    for (int32_t u = 0; u < iNbThread; u++) {
        pselect->aapaswGate[u] = static_cast<vrkaswGate**>(
            calloc(static_cast<size_t>(pselect->iNbGate > 0 ? pselect->iNbGate : 1), sizeof(void*)));
        if (pselect->aapaswGate[u] == nullptr)
            return VRKUNLOAD_RC_MEMORY;
    }
    for (int32_t u = 0; u < iNbThread; u++) {
        vrkaswGate** apgate = pselect->aapaswGate[u];
        uint32_t ulRc = 0;
        if (plink->iType == VRKUNLOAD_T_AGGREGATE) {
            for (int32_t g = 0; g < pselect->iNbGate && ulRc == 0; g++)
                apgate[g] = vrkaswOpen(plink->apasw[g], &ulRc);
        } else if (plink->iType == VRKUNLOAD_T_SEPARATE) {
            OASSERT(plink->aiAswOfPart != NULL && iPartition >= 0);
            apgate[0] = vrkaswOpen(plink->apasw[plink->aiAswOfPart[iPartition]], &ulRc);
        } else {
            for (int32_t w = 0; w < plink->iNbAsw && ulRc == 0; w++) {
                int32_t p = plink->aiPartition[w];
                OASSERT(p >= 0 && p < pselect->iNbGate);
                apgate[p] = vrkaswOpen(plink->apasw[w], &ulRc);
            }
        }
        if (ulRc != 0)
            return ulRc;
    }
    return 0;
}

static void* _vrkunloadCloneRef(void* p)
{
    return p;
}
static void _vrkunloadKeepRef(void*) {}

// A reference the list does not own; false when no item can be made.
static bool _vrkunloadAppendRef(olist* plist, void* pRef)
{
    olistRefItem* pitem = olistCreateRefItem(plist, 0, pRef);
    if (pitem != nullptr)
        olistAppend(plist, pitem);
    return pitem != nullptr;
}

[[nodiscard]] static uint32_t _vrkunloadInitLobWriter(vrkunloadSelect* pselect, vrkunloadLink* plink, int32_t iNbThread,
                                                      int32_t iPartition)
{
    vrktask* ptask = plink->ptaskSelect;
    vrkatom* patomLobFile = vrktaskInheritedAtom(ptask, TOKEN_LOBFILE);
    if (patomLobFile == nullptr)
        return 0;
    pselect->ulFlags |= VRKUNLOAD_S_LOBFILE;
    olist* plistFile = olistCreateRef(_vrkunloadCloneRef, _vrkunloadKeepRef);
    olist* plistPath = olistCreateRef(_vrkunloadCloneRef, _vrkunloadKeepRef);
    if (plistFile == nullptr || plistPath == nullptr) {
        if (plistFile != nullptr)
            olistDestroy(plistFile);
        if (plistPath != nullptr)
            olistDestroy(plistPath);
        return VRKUNLOAD_RC_MEMORY;
    }
    bool boOk = true;
    auto* plistNames = reinterpret_cast<olist*>(vrkatomGetValue(patomLobFile));
    for (auto* pitem = plistNames != nullptr ? static_cast<olistRefItem*>(plistNames->pitemTop) : nullptr;
         pitem != nullptr; pitem = pitem->next)
        boOk = _vrkunloadAppendRef(plistFile, pitem->pRef) && boOk;
    vrkatom* patomLob = vrktaskInheritedAtom(ptask, TOKEN_LOB);
    auto* plistLob = patomLob != nullptr ? reinterpret_cast<olist*>(vrkatomGetValue(patomLob)) : nullptr;
    for (auto* pitem = plistLob != nullptr ? static_cast<olistRefItem*>(plistLob->pitemTop) : nullptr; pitem != nullptr;
         pitem = pitem->next)
        boOk = _vrkunloadAppendRef(plistPath, static_cast<udbLobPath*>(pitem->pRef)->pcharPath) && boOk;
    if (!boOk) {
        olistDestroy(plistFile);
        olistDestroy(plistPath);
        return VRKUNLOAD_RC_MEMORY;
    }
    int32_t boLls = vrktaskInheritedInt(ptask, TOKEN_LLS, 0) == 1;
    vrkatom* patomShm = vrktaskInheritedAtom(ptask, TOKEN_SHMMAXSIZE);
    OASSERT(patomShm != NULL);
    int32_t iLobPartition = plink->iType == VRKUNLOAD_T_AGGREGATE && obfGetNbSet(plink->pbfPart) <= 1 ? -1 : iPartition;
    uint32_t ulRc = 0;
    // The rows of an appended output name the LOB files written before them:
    // those are kept and new names drawn past them. A created output's LOB
    // files replace the earlier run's, whose later ones are removed.
    uint32_t ulMode = _vrkunloadOutputAppends(ptask) ? VRKASW_F_APPEND : VRKASW_F_CREATE;
    pselect->paswLob =
        vrkaswCreate(VRKASW_T_DECLARED_WRITE, iNbThread, VRKUNLOAD_LOB_BUFFER, boLls ? VRKUNLOAD_LLS_FILE_MAX : 0, -1,
                     -1, ulMode | VRKASW_F_ONE_WRITER | (boLls ? VRKUNLOAD_ASW_LLS : 0), plistFile,
                     plistPath->iItemCount > 0 ? plistPath : nullptr, iLobPartition, nullptr,
                     static_cast<int32_t>(vrkatomGetValue(patomShm)), nullptr, nullptr, nullptr, nullptr, &ulRc);
    olistDestroy(plistFile);
    olistDestroy(plistPath);
    if (pselect->paswLob == nullptr || ulRc != 0)
        return ulRc != 0 ? ulRc : VRKUNLOAD_RC_MEMORY;
    pselect->apaswGateLob = static_cast<vrkaswGate**>(calloc(static_cast<size_t>(iNbThread), sizeof(void*)));
    if (pselect->apaswGateLob == nullptr)
        return VRKUNLOAD_RC_MEMORY;
    for (int32_t u = 0; u < iNbThread && ulRc == 0; u++)
        pselect->apaswGateLob[u] = vrkaswOpen(pselect->paswLob, &ulRc);
    return ulRc;
}

uint32_t vrkunloadInitSelect(vrkunload* punload, int32_t i, vrkunloadLink* plink, uint32_t ulFlags)
{
    OASSERT(i >= 0 && i < punload->iNbSelect);
    vrkunloadSelect* pselect = &punload->aunloadSelect[i];
    pselect->punloadLink = plink;
    pselect->ulFlags = ulFlags;
    vrktask* ptask = plink->ptaskSelect;
    OASSERT(ptask != NULL);
    uint32_t ulRc = 0;
    if (ulFlags & VRKUNLOAD_S_NATIVE) {
        vrkatom* patomWhere = vrktaskOwnAtom(ptask, TOKEN_WHERE);
        if (patomWhere != nullptr && patomWhere->value.pnode != nullptr) {
            pselect->pnodeWhere = vrknodeClone(patomWhere->value.pnode);
            if (pselect->pnodeWhere == nullptr)
                ulRc = VRKUNLOAD_RC_MEMORY;
            else
                pselect->iMaxDepth = vrknodeGetTreeDepth(pselect->pnodeWhere, 0);
        }
        if (ulRc == 0)
            ulRc = _vrkunloadCreateExpList(pselect);
        if (ulRc == 0)
            ulRc = _vrkunloadInitKeys(pselect, plink, punload->iNbThread);
    }
    if (ulRc == 0) {
        int32_t iSkip = vrktaskInheritedInt(ptask, TOKEN_SKIP, 0);
        int32_t iInterval = vrktaskInheritedInt(ptask, TOKEN_INTERVAL, 0);
        if (iSkip > 0 || iInterval > 0) {
            pselect->boSample = 1;
            pselect->iSkip = iSkip;
            pselect->iInterval = iInterval;
        }
        ulRc = _vrkunloadInitGates(pselect, plink, punload->iNbThread, punload->iPartition);
    }
    if (ulRc == 0)
        ulRc = _vrkunloadInitLobWriter(pselect, plink, punload->iNbThread, punload->iPartition);
    OMSGS_TRACE("Select %d set up: %d gates, flags 0x%x, rc 0x%x\n", i, pselect->iNbGate, pselect->ulFlags,
                static_cast<unsigned>(ulRc));
    if (ulRc == VRKUNLOAD_RC_MEMORY)
        return _vrkunloadMemory();
    return ulRc;
}

// ---------------------------------------------------------------------------
// Access object.

uint32_t vrkunloadInitTsFromDat(vrkunload* punload, vrkdat* pdat)
{
    uint32_t ulRc = 0;
    punload->pts = vrktsCreateFromDat(pdat, &ulRc);
    return ulRc;
}

uint32_t vrkunloadInitTsFromBackup(vrkunload* punload, void* pBackup, vrktsBackupCreateProc procCreate)
{
    OASSERT(punload->iNbSelect > 0);
    vrktask* ptask = punload->aunloadSelect[0].punloadLink->ptaskSelect;
    vrkatom* patomTable = vrktaskInheritedAtom(ptask, TOKEN_SYSTABLE);
    vrkatom* patomLong = vrktaskInheritedAtom(ptask, TOKEN_LONGCOL);
    OASSERT(patomTable != NULL && patomLong != NULL);
    auto* ptable = reinterpret_cast<SYSTABLES*>(vrkatomGetValue(patomTable));
    int32_t iLong = static_cast<int32_t>(vrkatomGetValue(patomLong));
    uint32_t ulObjects = ((iLong & 0x1) ? 0x1000u : 0u) | ((iLong & 0x2) ? 0x2000u : 0u);
    uint32_t ulRc = 0;
    punload->pts =
        vrktsCreateFromBackup(procCreate, pBackup, ptable->TID, static_cast<uint16_t>(ptable->OBID), ulObjects,
                              static_cast<uint32_t>(punload->iNbThread), ptable->LONG_TBSPACE, &ulRc);
    return ulRc;
}

// ---------------------------------------------------------------------------
// Column entries, WHERE and partitioning keys.

uint32_t _vrkunloadInitWhere(vrkunload* punload)
{
    for (int32_t s = 0; s < punload->iNbSelect; s++) {
        vrkunloadSelect* pselect = &punload->aunloadSelect[s];
        if (pselect->pnodeWhere == nullptr)
            continue;
        uint32_t ulRc = _vrkunloadBuildColTable(pselect);
        if (ulRc != 0)
            return ulRc;
        ulRc = vrknodeSubstituteVar(pselect->pnodeWhere, reinterpret_cast<void* const*>(pselect->apcolTable),
                                    pselect->iNbColTable);
        if (ulRc != 0)
            OMSGS_TRACE("WHERE of select %d: substitution 0x%x\n", s, static_cast<unsigned>(ulRc));
    }
    return 0;
}

// True when every column slot the converters read lies in the fixed part of
// the table's rows: a record that holds all columns then holds every slot,
// and its bytes on the page can be the converters' input row.
static bool _vrkunloadSlotsInFixedPart(const vrkts* pts)
{
    const TBDESC* pdesc = pts->pTbDesc;
    auto T = static_cast<int32_t>(pts->ulFixedRecordLen);
    for (int32_t i = 0; pdesc != nullptr && i < pdesc->sNbCol; i++) {
        const TBDESCCOL* pcol = &pdesc->pCol[i];
        if (!pcol->usNeeded)
            continue;
        uint16_t usSize = 0;
        int boNullable = 0;
        int boVar = _vrkunloadIsVariableColumn(pdesc, i, &usSize, &boNullable);
        if (pcol->sOffset < 0 || pcol->sOffset + (boVar ? 4 : usSize) > T || pcol->sNullOffset >= T)
            return false;
    }
    return pdesc != nullptr;
}

void _vrkunloadInitFromPage(vrkunload* punload)
{
    bool boSlots = punload->pts != nullptr && _vrkunloadSlotsInFixedPart(punload->pts);
    for (int32_t s = 0; s < punload->iNbSelect; s++) {
        vrkunloadSelect* pselect = &punload->aunloadSelect[s];
        pselect->boFromPage = boSlots && (pselect->ulFlags & VRKUNLOAD_S_NATIVE) && pselect->pnodeWhere == nullptr &&
                              pselect->iNbExp == 0 && !(pselect->ulFlags & (VRKUNLOAD_S_LONG | VRKUNLOAD_S_LOB)) &&
                              pselect->appartKey == nullptr;
    }
}

uint32_t _vrkunloadInitTarget(vrkunload* punload)
{
    vrkunloadUnit* punit = punload->punitFirst;
    for (int32_t s = 0; s < punload->iNbSelect; s++) {
        vrkunloadSelect* pselect = &punload->aunloadSelect[s];
        if (pselect->appartKey == nullptr)
            continue;
        if (pselect->acoldefKey != nullptr) {
            vrkatom* patomKeys = vrktaskInheritedAtom(pselect->punloadLink->ptaskSelect, TOKEN_TARGET_TBKEYS);
            OASSERT(patomKeys != NULL && punit->apconvert[s] != NULL);
            orow* prowIn = oconvertGetRowIn(punit->apconvert[s]);
            orow* prowOut = oconvertGetRowOut(punit->apconvert[s]);
            int32_t k = 0;
            for (auto* pcolKey = static_cast<VRKCOL*>(patomKeys->value.pchaine->pitemTop); pcolKey != nullptr;
                 pcolKey = pcolKey->next, k++) {
                int32_t c = 0;
                while (c < prowOut->iNbColumn &&
                       static_cast<vrkucoreData*>(prowOut->pcolDef[c].pData)->pcolOut->iNumero != pcolKey->iNumero)
                    c++;
                if (c == prowOut->iNbColumn)
                    return VRKUNLOAD_RC_TARGET_KEY;
                pselect->acoldefKey[k] = prowIn->pcolDef[c];
            }
        }
        for (int32_t u = 0; u < punload->iNbThread; u++) {
            uint32_t ulRc = db2utilGetPartKey(pselect->appartKey[u], pselect->iNbKey, pselect->acoldefKey);
            if (ulRc != 0)
                return _vrkunloadPartRc(ulRc);
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Units.

static void _vrkunloadFreeUnitParts(vrkunloadUnit* punit, int32_t iNbSelect)
{
    _vrkunloadFreeArea(punit->pcIn, punit->iInSize);
    _vrkunloadFreeArea(punit->pcOut, punit->iOutSize);
    _vrkunloadFreeArea(punit->pcKeep, punit->iInSize);
    _vrkunloadFreeLines(punit->apapGate);
    punit->apapGate = nullptr;
    if (punit->apconvert != nullptr) {
        for (int32_t s = 0; s < iNbSelect; s++)
            if (punit->apconvert[s] != nullptr) {
                // The clone's own descriptors go with it; the first unit's
                // belong to it as well.
                orow* prowOut = oconvertGetRowOut(punit->apconvert[s]);
                for (int32_t c = 0; prowOut != nullptr && c < prowOut->iNbColumnAdded; c++)
                    vrkucoreDataDestroy(static_cast<vrkucoreData*>(prowOut->pcolDef[c].pData));
                orow* prowIn = oconvertGetRowIn(punit->apconvert[s]);
                for (int32_t c = 0; punit->iNumber == 0 && prowIn != nullptr && c < prowIn->iNbColumnAdded; c++)
                    free(prowIn->pcolDef[c].pValueDefault);
                oconvertDestroy(punit->apconvert[s]);
            }
        _vrkunloadFreeLines(punit->apconvert);
    }
    for (int32_t s = 0; punit->arecord != nullptr && s < iNbSelect; s++) {
        vrkucdelRecordDestroy(punit->arecord[s].pdel);
        vrkucascRecordDestroy(punit->arecord[s].pasc);
        vrkuctiaRecordDestroy(punit->arecord[s].ptia);
        vrkucixfRecordDestroy(punit->arecord[s].pixf);
    }
    _vrkunloadFreeLines(punit->arecord);
    punit->arecord = nullptr;
    _vrkunloadFreeLines(punit->apagegate);
    punit->apagegate = nullptr;
    punit->procPage = nullptr;
    // The descriptors that shared it are gone.
    _vrkunloadFreeArea(punit->pcWork, punit->iWorkSize);
    punit->pcWork = nullptr;
    vrkevalDestroy(punit->peval);
}

// Adds the substitution counts of a clone's descriptors to the first
// unit's, whose descriptors are the same columns in the same order.
static void _vrkunloadFoldSubstituted(vrkunloadUnit* punitFirst, vrkunloadUnit* punit)
{
    for (int32_t s = 0; punit->apconvert != nullptr && s < punit->punload->iNbSelect; s++) {
        orow* prowFirst = punitFirst->apconvert[s] != nullptr ? oconvertGetRowOut(punitFirst->apconvert[s]) : nullptr;
        orow* prowOut = punit->apconvert[s] != nullptr ? oconvertGetRowOut(punit->apconvert[s]) : nullptr;
        for (int32_t c = 0;
             prowFirst != nullptr && prowOut != nullptr && c < prowOut->iNbColumnAdded && c < prowFirst->iNbColumnAdded;
             c++) {
            auto* pucore = static_cast<vrkucoreData*>(prowOut->pcolDef[c].pData);
            auto* pucoreFirst = static_cast<vrkucoreData*>(prowFirst->pcolDef[c].pData);
            if (pucore == nullptr || pucoreFirst == nullptr || pucore == pucoreFirst)
                continue;
            pucoreFirst->ulSubstituted += pucore->ulSubstituted;
            pucore->ulSubstituted = 0;
        }
    }
}

uint32_t _vrkunloadReportSubstituted(vrkunloadUnit* punit)
{
    uint32_t ulRc = 0;
    for (int32_t s = 0; punit->apconvert != nullptr && s < punit->punload->iNbSelect; s++) {
        orow* prowOut = punit->apconvert[s] != nullptr ? oconvertGetRowOut(punit->apconvert[s]) : nullptr;
        for (int32_t c = 0; prowOut != nullptr && c < prowOut->iNbColumnAdded; c++)
            ulRc = orcHigher(ulRc, static_cast<uint32_t>(vrkucoreReportSubstituted(
                                       static_cast<vrkucoreData*>(prowOut->pcolDef[c].pData))));
    }
    return ulRc;
}

// VRKU491E for each SELECT whose rows an evaluation error refused: the files
// named, the count and the first refusal's place. Names are sized texts, so
// they are copied into bounded buffers. 0, or VRKUNLOAD_RC_ROWS_DROPPED.
[[nodiscard]] static uint32_t _vrkunloadReportRefused(const vrkunload* punload)
{
    uint32_t ulRc = 0;
    for (int32_t s = 0; punload->aunloadSelect != nullptr && s < punload->iNbSelect; s++) {
        const vrkunloadSelect* pselect = &punload->aunloadSelect[s];
        if (pselect->llRefused == 0)
            continue;
        const vrkunloadLink* plink = pselect->punloadLink;
        char acTable[300] = "the table";
        char acOutput[300] = "standard output";
        if (plink != nullptr && plink->ptaskSelect != nullptr) {
            const ochar* pcharQ = vrktaskInheritedText(plink->ptaskSelect, TOKEN_TBQUALIFIER);
            const ochar* pcharN = vrktaskInheritedText(plink->ptaskSelect, TOKEN_TBNAME);
            if (pcharQ != nullptr && pcharN != nullptr)
                std::snprintf(acTable, sizeof acTable, "%.*s.%.*s", std::max(pcharQ->iSizeUsed, 0),
                              ocharGetBuffer(pcharQ), std::max(pcharN->iSizeUsed, 0), ocharGetBuffer(pcharN));
        }
        if (plink != nullptr && plink->plistFile != nullptr && plink->plistFile->iItemCount > 0) {
            size_t ulUsed = 0;
            olistIterator it;
            olistIteratorInit(&it, plink->plistFile);
            while (olistIteratorNext(&it) && ulUsed < sizeof acOutput) {
                const auto* pcharName = static_cast<const ochar*>(olistIteratorGetRef(&it));
                if (pcharName == nullptr)
                    continue;
                int iWritten =
                    std::snprintf(acOutput + ulUsed, sizeof acOutput - ulUsed, "%s%.*s", ulUsed == 0 ? "" : ", ",
                                  std::max(pcharName->iSizeUsed, 0), ocharGetBuffer(pcharName));
                ulUsed += iWritten > 0 ? static_cast<size_t>(iWritten) : 0;
            }
        }
        char acWhere[40] = "WHERE CLAUSE";
        if (pselect->iRefusedExp > 0)
            std::snprintf(acWhere, sizeof acWhere, "SELECT EXPRESSION %d", pselect->iRefusedExp);
        ulRc = orcHigher(ulRc, orcFail(VRKUNLOAD_RC_ROWS_DROPPED, vrku491e, static_cast<long>(pselect->llRefused),
                                       acTable, acOutput, acWhere, pselect->ulRefusedPage,
                                       static_cast<unsigned>(pselect->usRefusedSlot), punload->iPartition,
                                       static_cast<unsigned>(pselect->ulRefusedRc)));
    }
    return ulRc;
}

void _vrkunloadDestroyUnit(vrkunloadUnit* punit)
{
    if (punit == nullptr)
        return;
    _vrkunloadFreeUnitParts(punit, punit->punload->iNbSelect);
    _vrkunloadFreeLines(punit);
}

// The unit's own copy of a conversion descriptor, on the unit's work buffer
// when the descriptor converts through one; a descriptor without a buffer
// keeps its fields as they are (the end of an IXF record keeps its header's
// column in the buffer's size field).
static vrkucoreData* _vrkunloadCloneCore(vrkucoreData* pucore, vrkunloadUnit* punit)
{
    return punit->pcWork != nullptr && pucore->pcWorkBuffer != nullptr
               ? vrkucoreDataCloneShared(pucore, punit->pcWork, punit->iWorkSize)
               : vrkucoreDataClone(pucore);
}

// The input and output column of one output column of a SELECT.
[[nodiscard]] static uint32_t _vrkunloadInitColumn(vrkunload* punload, vrkunloadSelect* pselect, vrktask* ptaskEcs,
                                                   int32_t* piExp, int32_t* piFixed, int32_t* piVar, orow* prowIn,
                                                   orow* prowOut)
{
    vrkatom* patomSource = vrktaskOwnAtom(ptaskEcs, TOKEN_SOURCECOL);
    vrkatom* patomCol = vrktaskOwnAtom(ptaskEcs, TOKEN_COL);
    vrkatom* patomCore = vrktaskOwnAtom(ptaskEcs, TOKEN_COREDATA);
    OASSERT(patomSource != NULL && patomCol != NULL && patomCore != NULL);
    const VRKCOL* pcolS = patomSource->value.pcol;
    const VRKCOL* pcolO = patomCol->value.pcol;
    orowColDef coldefIn{};
    orowColDef coldefOut{};
    coldefIn.ulType = pcolS->ulType;
    coldefIn.ulLength = pcolS->ulSubType;
    coldefIn.usCCSID = pcolS->usCcsid;
    coldefIn.iOffset2 = -1;
    coldefOut.ulType = pcolO->ulType;
    coldefOut.ulLength = pcolO->ulSubType;
    coldefOut.usCCSID = pcolO->usCcsid;
    coldefOut.iOffset = -1;
    coldefOut.iOffset2 = -1;
    vrkunloadUnit* punitFirst = punload->punitFirst;
    auto* pucore = _vrkunloadCloneCore(patomCore->value.pcoreData, punitFirst);
    if (pucore == nullptr)
        return VRKUNLOAD_RC_MEMORY;
    coldefOut.pData = pucore;
    uint32_t ulRc = 0;
    TBDESC* pdesc = punload->pts != nullptr ? punload->pts->pTbDesc : nullptr;
    if (!(pselect->ulFlags & VRKUNLOAD_S_NATIVE)) {
        if (pcolS->usFlags & COL_CSTE) {
            ulRc = _vrkunloadConvertCste(ptaskEcs, &coldefIn, &coldefOut);
        } else if (_vrkunloadIsFetched(pcolS)) {
            uint32_t ulId = pcolS->ulType & 0xFF;
            // Fetched dates and times are their ISO texts.
            if (ulId >= 10 && ulId <= 12)
                coldefIn.ulLength = ulId == 10 ? 10 : ulId == 11 ? 8 : 26;
            coldefIn.iOffset = *piFixed;
            *piFixed += _vrkunloadSizeColDB2(pcolS, (pselect->ulFlags & VRKUNLOAD_S_LOBFILE) != 0, piVar);
        }
        // The descriptor is the unit's own copy; the shared one keeps its key.
        pucore->ulKey = (coldefIn.ulType & 0xFFFF) << 16 | (coldefOut.ulType & 0xFFFF);
    } else if (pcolS->usFlags & COL_OPRT) {
        OASSERT(pselect->aiExpOffset != NULL && *piExp < pselect->iNbExp);
        coldefIn.iOffset = pselect->aiExpOffset[(*piExp)++];
        uint32_t ulId = pcolS->ulType & 0xFF;
        // An expression's floating result is a DOUBLE unless it is 4 bytes
        // long: a REAL is written as a REAL column is.
        bool boReal = ulId == 5 && pcolS->ulSubType == 4;
        uint32_t ulIdNew = ulId == 5 && !boReal ? 4 : ulId == 8 ? 0x20 : ulId == 14 ? 0x21 : ulId;
        coldefIn.ulType = (coldefIn.ulType & ~0xFFu) | ulIdNew;
        // A date-time output keeps its format code where other types hold their id.
        if (ulIdNew != ulId)
            coldefOut.ulType = (coldefOut.ulType & ~0xFFu) | ulIdNew;
        coldefIn.iOffset2 =
            coldefIn.iOffset +
            (ulIdNew == 0x20 || ulIdNew == 0x21 ? 2 : static_cast<int32_t>(_vrkunloadSizeExp(pcolS)) - 1);
    } else if (pcolS->usFlags & COL_CSTE) {
        if ((coldefIn.ulType & 0xFF) == 5) {
            coldefIn.ulType = (coldefIn.ulType & ~0xFFu) | 4;
            coldefOut.ulType = (coldefOut.ulType & ~0xFFu) | 4;
        }
        ulRc = _vrkunloadConvertCste(ptaskEcs, &coldefIn, &coldefOut);
    } else {
        int32_t n = pcolS->iNumeroDb2;
        if (pdesc == nullptr || n < 0 || n >= pdesc->sNbCol) {
            vrkucoreDataDestroy(pucore);
            char acTable[300];
            _vrkunloadTaskTable(ptaskEcs, acTable, sizeof acTable);
            const ochar* pcharName = pcolS->pcharName;
            return orcDamaged(
                VRKUNLOAD_RC_STRUCTURE, "catalog",
                "%s, column %.*s: its column number %d lies outside the %d columns of the table's descriptor on page 0",
                acTable, pcharName != nullptr ? std::max(pcharName->iSizeUsed, 0) : 0,
                pcharName != nullptr ? ocharGetBuffer(pcharName) : "", static_cast<int>(n),
                pdesc != nullptr ? static_cast<int>(pdesc->sNbCol) : 0);
        }
        TBDESCCOL* pcd = &pdesc->pCol[n];
        coldefIn.iOffset = pcd->sOffset;
        coldefIn.iOffset2 = pcd->sNullOffset;
        pcd->usNeeded = 1;
        if (pcd->usType == VRKTS_COL_BLOB || pcd->usType == VRKTS_COL_CLOB || pcd->usType == VRKTS_COL_DBCLOB)
            pselect->ulFlags |= VRKUNLOAD_S_LOB;
        else if (pcd->usType == VRKTS_COL_LONGVAR || pcd->usType == VRKTS_COL_LONGVARG)
            pselect->ulFlags |= VRKUNLOAD_S_LONG;
        punload->ulFlags |= pselect->ulFlags;
    }
    // A constant cut to its field still fills its column in every row: the
    // run ends with the warning, as for a value cut in a row.
    if (ulRc != 0 && orcLevel(ulRc) <= 4) {
        punitFirst->ulConvertRc = orcHigher(punitFirst->ulConvertRc, ulRc);
        ulRc = 0;
    }
    if (ulRc == 0 && orowAddColumn(prowIn, &coldefIn) == 0 && orowAddColumn(prowOut, &coldefOut) == 0)
        return 0;
    free(coldefIn.pValueDefault);
    vrkucoreDataDestroy(pucore);
    return ulRc != 0 ? ulRc : VRKUNLOAD_RC_CONVERTER;
}

// The unit's own copy of its gate pointers, on its own lines: the SELECT's
// arrays sit beside words that the units write.
static bool _vrkunloadCopyGates(vrkunloadUnit* punit)
{
    vrkunload* punload = punit->punload;
    punit->apapGate = static_cast<vrkaswGate***>(
        _vrkunloadAllocLines(static_cast<size_t>(punload->iNbSelect > 0 ? punload->iNbSelect : 1) * sizeof(void*)));
    if (punit->apapGate == nullptr)
        return false;
    for (int32_t s = 0; s < punload->iNbSelect; s++) {
        vrkaswGate*** aapgate = punload->aunloadSelect[s].aapaswGate;
        punit->apapGate[s] = aapgate != nullptr ? aapgate[punit->iNumber] : nullptr;
    }
    return true;
}

uint32_t _vrkunloadInitUnit(vrkunload* punload)
{
    vrkunloadUnit* punit = punload->punitFirst;
    punit->apconvert = static_cast<oconvert**>(
        _vrkunloadAllocLines(static_cast<size_t>(punload->iNbSelect > 0 ? punload->iNbSelect : 1) * sizeof(void*)));
    if (punit->apconvert == nullptr || !_vrkunloadCopyGates(punit))
        return VRKUNLOAD_RC_MEMORY;
    // One work buffer for the unit, as long as its longest column needs: a
    // unit converts one column at a time, so a wide table does not cost a
    // buffer per column.
    for (int32_t s = 0; s < punload->iNbSelect; s++) {
        ochaine* pchaineEcs = vrktaskGetSubTasks(punload->aunloadSelect[s].punloadLink->ptaskSelect);
        for (auto* ptaskEcs = pchaineEcs != nullptr ? static_cast<vrktask*>(pchaineEcs->pitemTop) : nullptr;
             ptaskEcs != nullptr; ptaskEcs = ptaskEcs->next) {
            vrkatom* patomCore = vrktaskOwnAtom(ptaskEcs, TOKEN_COREDATA);
            if (patomCore != nullptr && patomCore->value.pcoreData != nullptr)
                punit->iWorkSize = std::max(punit->iWorkSize, patomCore->value.pcoreData->iWorkSize);
        }
    }
    punit->iWorkSize = (punit->iWorkSize + 3) & ~3;
    if (punit->iWorkSize > 0 && (punit->pcWork = _vrkunloadAllocArea(punit->iWorkSize)) == nullptr)
        return VRKUNLOAD_RC_MEMORY;
    int32_t iInSql = 0;
    for (int32_t s = 0; s < punload->iNbSelect; s++) {
        vrkunloadSelect* pselect = &punload->aunloadSelect[s];
        vrktask* ptask = pselect->punloadLink->ptaskSelect;
        if (pselect->iMaxDepth > punit->iMaxDepth)
            punit->iMaxDepth = pselect->iMaxDepth;
        ochaine* pchaineEcs = vrktaskGetSubTasks(ptask);
        int32_t n = pchaineEcs != nullptr ? pchaineEcs->iItemCount : 0;
        orow* prowIn = orowCreate(n);
        orow* prowOut = orowCreate(n);
        if (prowIn == nullptr || prowOut == nullptr) {
            orowDestroy(prowIn);
            orowDestroy(prowOut);
            return VRKUNLOAD_RC_MEMORY;
        }
        uint32_t ulRc = 0;
        if (s == 0 && punload->pts != nullptr)
            ulRc = _vrkunloadCheckStructure(punload, ptask);
        int32_t iExp = 0, iFixed = 0, iVar = 0;
        for (auto* ptaskEcs = pchaineEcs != nullptr ? static_cast<vrktask*>(pchaineEcs->pitemTop) : nullptr;
             ptaskEcs != nullptr && ulRc == 0; ptaskEcs = ptaskEcs->next)
            ulRc = _vrkunloadInitColumn(punload, pselect, ptaskEcs, &iExp, &iFixed, &iVar, prowIn, prowOut);
        if (ulRc == 0 && !(pselect->ulFlags & VRKUNLOAD_S_NATIVE)) {
            pselect->iDb2FixedSize = iFixed;
            pselect->iDb2VarSize = iVar;
            int32_t iNeed = pselect->iDb2FixedSize + pselect->iDb2VarSize + 8;
            if (iNeed > iInSql)
                iInSql = iNeed;
        }
        if (ulRc == 0) {
            // Made without ownership, so that a missing function leaves the
            // rows and their descriptors to be released here; owned after.
            uint32_t ulCreate = 0;
            punit->apconvert[s] = oconvertCreate(prowIn, prowOut, 0, &ulCreate);
            if (punit->apconvert[s] == nullptr) {
                OMSGS_TRACE("No converter for select %d: 0x%x\n", s, ulCreate);
                ulRc = _vrkunloadConverterRc(ulCreate);
            } else {
                punit->apconvert[s]->ulFlags |= OCONVERT_F_OWN_ROW_IN | OCONVERT_F_OWN_ROW_OUT;
            }
        }
        if (ulRc != 0) {
            for (int32_t c = 0; c < prowOut->iNbColumnAdded; c++)
                vrkucoreDataDestroy(static_cast<vrkucoreData*>(prowOut->pcolDef[c].pData));
            for (int32_t c = 0; c < prowIn->iNbColumnAdded; c++)
                free(prowIn->pcolDef[c].pValueDefault);
            orowDestroy(prowIn);
            orowDestroy(prowOut);
            return ulRc;
        }
    }
    if (punload->pts != nullptr) {
        punit->iInSize = static_cast<int32_t>(8 + punload->pts->ulMaxRecordSize) + punload->iExpSize;
        punit->iOutSize = 6 * static_cast<int32_t>(punload->pts->ulMaxRecordSize);
    } else {
        punit->iInSize = iInSql;
        punit->iOutSize = 6 * iInSql;
    }
    punit->pcIn = _vrkunloadAllocArea(punit->iInSize);
    punit->pcOut = _vrkunloadAllocArea(punit->iOutSize);
    if (punit->pcIn == nullptr || punit->pcOut == nullptr)
        return VRKUNLOAD_RC_MEMORY;
    if (punload->ulFlags & (VRKUNLOAD_S_LOB | VRKUNLOAD_S_LONG)) {
        punit->pcKeep = _vrkunloadAllocArea(punit->iInSize);
        if (punit->pcKeep == nullptr)
            return VRKUNLOAD_RC_MEMORY;
    }
    for (int32_t s = 0; s < punload->iNbSelect; s++)
        if (orowSetBuffer(oconvertGetRowOut(punit->apconvert[s]), punit->pcOut, static_cast<size_t>(punit->iOutSize),
                          0) != 0)
            return VRKUNLOAD_RC_MEMORY;
    if (punit->iMaxDepth >= 1) {
        punit->peval = vrkevalCreate(punit->iMaxDepth + 1);
        if (punit->peval == nullptr)
            return VRKUNLOAD_RC_MEMORY;
    }
    return 0;
}

// Whether a page's records can go through in one loop: every SELECT takes
// whole records from the page into its one gate through its record
// converter or its row converter, the gate's writer can give room for the
// unit's out size, and nothing asks for a record alone (sampling, a dump).
// A writer that never gives room would send every record back to the record
// path.
static bool _vrkunloadTakesPageAtOnce(const vrkunloadUnit* punit)
{
    const vrkunload* punload = punit->punload;
    if (punload->iNbSelect < 1 || punit->arecord == nullptr || punit->apapGate == nullptr || gconfig.gboDumpDat)
        return false;
    for (int32_t s = 0; s < punload->iNbSelect; s++) {
        const vrkunloadSelect* pselect = &punload->aunloadSelect[s];
        if (!pselect->boFromPage || pselect->boSample || pselect->iNbGate != 1 || punit->apconvert[s] == nullptr ||
            pselect->punloadLink->iType == VRKUNLOAD_T_REPART || punit->apapGate[s] == nullptr ||
            punit->apapGate[s][0] == nullptr || !vrkaswGivesRoom(punit->apapGate[s][0]->powner) ||
            static_cast<uint32_t>(punit->iOutSize) > punit->apapGate[s][0]->powner->ulBufferSize)
            return false;
    }
    return true;
}

uint32_t _vrkunloadInitRecords(vrkunloadUnit* punit)
{
    vrkunload* punload = punit->punload;
    if (punit->apconvert == nullptr || punload->iNbSelect < 1)
        return 0;
    punit->arecord = static_cast<vrkunloadRecord*>(
        _vrkunloadAllocLines(static_cast<size_t>(punload->iNbSelect) * sizeof(vrkunloadRecord)));
    if (punit->arecord == nullptr)
        return VRKUNLOAD_RC_MEMORY;
    for (int32_t s = 0; s < punload->iNbSelect; s++) {
        vrkunloadRecord* prec = &punit->arecord[s];
        // Each format's maker gives none for another format's record; what
        // it made is released with the unit.
        if (punit->apconvert[s] != nullptr && (vrkucdelRecordCreate(punit->apconvert[s], &prec->pdel) != 0 ||
                                               vrkucascRecordCreate(punit->apconvert[s], &prec->pasc) != 0 ||
                                               vrkuctiaRecordCreate(punit->apconvert[s], &prec->ptia) != 0 ||
                                               vrkucixfRecordCreate(punit->apconvert[s], &prec->pixf) != 0))
            return VRKUNLOAD_RC_MEMORY;
        prec->procConvert = _vrkunloadConvertProcOf(prec);
    }
    if (!_vrkunloadTakesPageAtOnce(punit))
        return 0;
    punit->apagegate = static_cast<vrkunloadPageGate*>(
        _vrkunloadAllocLines(static_cast<size_t>(punload->iNbSelect) * sizeof(vrkunloadPageGate)));
    if (punit->apagegate == nullptr)
        return VRKUNLOAD_RC_MEMORY;
    for (int32_t s = 0; s < punload->iNbSelect; s++)
        punit->apagegate[s] = {
            punit->apapGate[s][0], punit->apconvert[s], &punit->arecord[s], nullptr, nullptr, nullptr, 0};
    punit->procPage = _vrkunloadPageProcOf(punit);
    return 0;
}

vrkunloadUnit* _vrkunloadCloneUnit(vrkunloadUnit* punitFirst, int32_t i, uint32_t* pulRc)
{
    vrkunload* punload = punitFirst->punload;
    auto* punit = static_cast<vrkunloadUnit*>(_vrkunloadAllocLines(sizeof(vrkunloadUnit)));
    if (punit == nullptr) {
        *pulRc = VRKUNLOAD_RC_MEMORY;
        return nullptr;
    }
    punit->punload = punload;
    punit->iNumber = i;
    punit->iInSize = punitFirst->iInSize;
    punit->iOutSize = punitFirst->iOutSize;
    punit->iMaxDepth = punitFirst->iMaxDepth;
    punit->usSlot = punitFirst->usSlot;
    punit->iWorkSize = punitFirst->iWorkSize;
    bool boOk = punit->iWorkSize == 0 || (punit->pcWork = _vrkunloadAllocArea(punit->iWorkSize)) != nullptr;
    punit->pcIn = _vrkunloadAllocArea(punit->iInSize);
    punit->pcOut = _vrkunloadAllocArea(punit->iOutSize);
    if (punitFirst->pcKeep != nullptr)
        boOk = (punit->pcKeep = _vrkunloadAllocArea(punit->iInSize)) != nullptr && boOk;
    punit->apconvert = static_cast<oconvert**>(
        _vrkunloadAllocLines(static_cast<size_t>(punload->iNbSelect > 0 ? punload->iNbSelect : 1) * sizeof(void*)));
    boOk = boOk && punit->pcIn != nullptr && punit->pcOut != nullptr && punit->apconvert != nullptr &&
           _vrkunloadCopyGates(punit);
    for (int32_t s = 0; boOk && s < punload->iNbSelect; s++) {
        punit->apconvert[s] = oconvertClone(punitFirst->apconvert[s]);
        if (punit->apconvert[s] == nullptr) {
            boOk = false;
            break;
        }
        // Own descriptors: own ICU converters and work buffer.
        orow* prowOut = oconvertGetRowOut(punit->apconvert[s]);
        for (int32_t c = 0; c < prowOut->iNbColumnAdded; c++)
            prowOut->pcolDef[c].pData = nullptr;
        orow* prowFirst = oconvertGetRowOut(punitFirst->apconvert[s]);
        for (int32_t c = 0; c < prowOut->iNbColumnAdded; c++) {
            auto* pucoreFirst = static_cast<vrkucoreData*>(prowFirst->pcolDef[c].pData);
            prowOut->pcolDef[c].pData = _vrkunloadCloneCore(pucoreFirst, punit);
            if (prowOut->pcolDef[c].pData == nullptr) {
                boOk = false;
                break;
            }
        }
        if (boOk && orowSetBuffer(prowOut, punit->pcOut, static_cast<size_t>(punit->iOutSize), 0) != 0)
            boOk = false;
    }
    if (boOk && punit->iMaxDepth >= 1)
        boOk = (punit->peval = vrkevalCreate(punit->iMaxDepth + 1)) != nullptr;
    boOk = boOk && _vrkunloadInitRecords(punit) == 0;
    if (!boOk) {
        _vrkunloadDestroyUnit(punit);
        *pulRc = VRKUNLOAD_RC_MEMORY;
        return nullptr;
    }
    return punit;
}

// ---------------------------------------------------------------------------
// Consumer.

uint32_t _vrkunloadUnloadPage(vrkunloadUnit* punit, const uint8_t* pPage, int64_t* pllSlots, const vrktsPageRow* arow,
                              uint32_t ulRows)
{
    vrkts* pts = punit->punload->pts;
    vrktsSlots slots;
    int16_t sSlots = vrktsOpenSlots(pPage, pts->ulPageSize, &slots);
    if (sSlots > 0)
        *pllSlots += sSlots;
    uint32_t ulIdRc = 0;
    punit->ulPage = vrktsGetLocalPageId(pPage, &ulIdRc);
    if (gconfig.gboDumpDat)
        vrktsDumpPageHead(pPage, pts->ulPageSize);
    if (punit->procPage != nullptr && sSlots > 0)
        return punit->procPage(punit, &slots, sSlots, arow, ulRows);
    uint32_t ulRecordRc = 0;
    for (int16_t s = 0; s < sSlots && ulRecordRc == 0; s++) {
        if (gconfig.gboDumpDat)
            vrktsDumpRecType(pPage, pts->ulPageSize, s);
        uint16_t usType = 0;
        const uint8_t* pRecord = vrktsSlotRecord(&slots, s, &usType);
        if (pRecord == nullptr || (usType != VRKTS_REC_NORMAL && usType != VRKTS_REC_OVERFLOW))
            continue;
        punit->usSlot = static_cast<uint16_t>(s);
        ulRecordRc = _vrkunloadUnloadRecord(punit, pRecord);
    }
    if (punit->iNbMatch != 0) {
        OMSGS_TRACE("%d records of the page matched\n", punit->iNbMatch);
        vrktsDumpPage(pts, pPage);
        punit->iNbMatch = 0;
    }
    return ulRecordRc;
}

void* _vrkunloadUnloadUnit(void* pvUnit)
{
    auto* punit = static_cast<vrkunloadUnit*>(pvUnit);
    vrkts* pts = punit->punload->pts;
    OMSGS_TRACE("Unit %d starts\n", punit->iNumber);
    int64_t llPages = 0;
    int64_t llSlots = 0;
    uintptr_t uCursor = 0;
    uint32_t ulPageRc = 0;
    uint32_t ulRecordRc = 0;
    while (ulRecordRc == 0 && ulPageRc == 0) {
        uint8_t* pPage = vrktsGetNextPage(pts, &uCursor, &ulPageRc);
        if (pPage == nullptr)
            break;
        llPages++;
        uint32_t ulRows = 0;
        const vrktsPageRow* arow = vrktsGetPageRows(pts, uCursor, &ulRows, &punit->links);
        ulRecordRc = _vrkunloadUnloadPage(punit, pPage, &llSlots, arow, ulRows);
    }
    OMSGS_TRACE("Unit %d ends: %lld pages, %lld slots, %lld records a page at a time, record rc 0x%x, page rc 0x%x\n",
                punit->iNumber, static_cast<long long>(llPages), static_cast<long long>(llSlots),
                static_cast<long long>(punit->llAtOnce), static_cast<unsigned>(ulRecordRc),
                static_cast<unsigned>(ulPageRc));
    punit->boScanned = ulRecordRc == 0 && ulPageRc == VRKTS_RC_EOF;
    punit->iRc = ulRecordRc != 0 || ulPageRc == VRKTS_RC_EOF ? ulRecordRc : ulPageRc;
    // Full outputs end the table part without error; rows that an
    // evaluation error dropped are data missing from the output.
    if (punit->iRc == VRKASW_RC_LIMIT)
        punit->iRc = 0;
    // With several units the counts are summed once all have ended, so that
    // a column is warned for once per run.
    if (punit->punload->iNbThread == 1)
        punit->ulConvertRc = orcHigher(punit->ulConvertRc, _vrkunloadReportSubstituted(punit));
    if (punit->ulConvertRc != 0)
        punit->iRc = orcHigher(punit->iRc, punit->ulConvertRc);
    punit->iRcShared = punit->iRc;
    if (punit->boDropped)
        punit->iRc = orcJoin(punit->iRc, VRKUNLOAD_RC_ROWS_DROPPED);
    return nullptr;
}

// ---------------------------------------------------------------------------
// Run.

vrkunloadUnit* vrkunloadGiveUnit(vrkunload* punload)
{
    punload->ulFlags &= ~VRKUNLOAD_F_OWN_UNIT;
    return punload->punitFirst;
}

// A unit runs its pages, then hands each of its gates' last, partly filled
// buffer on at once: with several units a file's writer is the slower side,
// and kept until the gates close those buffers were written only once the
// last unit had ended and the page readers were stopped. A hand-over that
// fails is the unit's failure, as it would have been the close's.
static void* _vrkunloadRunUnit(void* pvUnit)
{
    auto* punit = static_cast<vrkunloadUnit*>(pvUnit);
    _vrkunloadUnloadUnit(punit);
    const vrkunload* punload = punit->punload;
    for (int32_t s = 0; s < punload->iNbSelect; s++) {
        vrkaswGate** apgate = punit->apapGate != nullptr ? punit->apapGate[s] : nullptr;
        for (int32_t g = 0; apgate != nullptr && g < punload->aunloadSelect[s].iNbGate; g++) {
            if (apgate[g] == nullptr)
                continue;
            uint32_t ulRc = vrkaswGateFlush(apgate[g]);
            if (ulRc != 0)
                punit->iRc = orcJoin(punit->iRc, ulRc);
        }
    }
    return nullptr;
}

void _vrkunloadInitPackedMasks(vrkunload::PackedPlace* pplace)
{
    pplace->sNullRead = pplace->sNullOffset >= 0 ? pplace->sNullOffset : pplace->sOffset;
    pplace->ucNullBits = pplace->sNullOffset >= 0 ? 0xFF : 0;
    bool boDecimal = pplace->usType == VRKTS_COL_DECIMAL;
    const int32_t iSize = pplace->ucSize;
    for (int32_t iNibble = 0; iNibble < 2 * iSize; iNibble++) {
        uint64_t* pullMask = boDecimal && iNibble == 2 * iSize - 1                       ? pplace->aullSign
                             : boDecimal && iNibble == 0 && pplace->ucPrecision % 2 == 0 ? pplace->aullZero
                                                                                         : pplace->aullDigit;
        uint8_t ucBits = pullMask == pplace->aullZero ? 0xF : 0x8;
        // Byte b of the value is byte b - (size - 8) of the first word, or
        // b - (size - 16) of the second.
        int32_t iByte = iNibble / 2 - (iSize - 8);
        int32_t iWord = iByte >= 0 ? 0 : 1;
        auto* puc = reinterpret_cast<uint8_t*>(&pullMask[iWord]);
        puc[iByte + 8 * iWord] |= static_cast<uint8_t>(iNibble % 2 == 0 ? ucBits << 4 : ucBits);
    }
}

// The rule of byte i of a packed value for the plan's chunks: the byte in
// [ucMin, ucMax], its low nibble in [ucLowMin, ucLowMax]. Digits compare as
// their bytes, so that a month or an hour is a byte's range. A century 00
// and an hour 24 are the check of each value's, as is a 29th (by the table
// of days), since their soundness depends on other fields.
namespace {
struct PackedRule
{
    uint8_t ucMin, ucMax, ucLowMin, ucLowMax;
};
} // namespace

static PackedRule _vrkunloadPackedRule(const vrkunload::PackedPlace& place, int32_t i)
{
    const PackedRule digits = {0x00, 0x99, 0, 9};
    if (place.usType == VRKTS_COL_DECIMAL) {
        if (i == place.ucSize - 1)
            return {0x00, 0x9F, 0xA, 0xF};
        // The pad nibble of an even precision is 0.
        return i == 0 && place.ucPrecision % 2 == 0 ? PackedRule{0x00, 0x09, 0, 9} : digits;
    }
    if (place.usType != VRKTS_COL_TIME && i < 4) {
        const PackedRule aruleDate[4] = {{0x01, 0x99, 0, 9}, digits, {0x01, 0x12, 0, 9}, {0x01, 0x31, 0, 9}};
        return aruleDate[i];
    }
    int32_t iTime = place.usType == VRKTS_COL_TIME ? i : i - 4;
    if (iTime >= 3)
        return digits;
    return iTime == 0 ? PackedRule{0x00, 0x23, 0, 9} : PackedRule{0x00, 0x59, 0, 9};
}

// A new window of 8 bytes at iAt, its rules none yet: its number, or -1 when
// the plan has as many as it holds.
static int32_t _vrkunloadPlanWindow(vrkunloadPackedPlan* pplan, int32_t iAt)
{
    if (pplan->iNbWindow == 2 * vrkunloadPackedPlan::iMaxChunks)
        return -1;
    int32_t w = pplan->iNbWindow++;
    pplan->asAt[w] = static_cast<int16_t>(iAt);
    pplan->iNbChunk = (pplan->iNbWindow + 1) / 2;
    pplan->ullBytes |= uint64_t{0xFF} << 8 * w;
    vrkunloadPackedPlan::Chunk& chunk = pplan->achunk[w / 2];
    std::memset(chunk.aucRange + 8 * (w % 2), 0xFF, 8);
    std::memset(chunk.aucLowRange + 8 * (w % 2), 0x0F, 8);
    // A chunk of one window reads it twice, the second time without rules.
    if (w % 2 == 0) {
        pplan->asAt[w + 1] = static_cast<int16_t>(iAt);
        std::memset(chunk.aucRange + 8, 0xFF, 8);
        std::memset(chunk.aucLowRange + 8, 0x0F, 8);
    }
    return w;
}

// Places a value in the windows wFirst (its bytes before iSplit) and wLast
// (from iSplit on): its bytes' rules, its NULL bits and its day. False when
// one of its bytes has a rule already or the plan's lists are full.
static bool _vrkunloadPlanValue(vrkunloadPackedPlan* pplan, const vrkunload::PackedPlace& place, int32_t wFirst,
                                int32_t wLast, int32_t iSplit, uint8_t* aucRuled)
{
    uint64_t ullBits = 0, ullDay = 0;
    for (int32_t i = 0; i < place.ucSize; i++) {
        int32_t w = place.sOffset + i < iSplit ? wFirst : wLast;
        int32_t b = place.sOffset + i - pplan->asAt[w];
        if ((aucRuled[w] >> b & 1) != 0)
            return false;
        aucRuled[w] = static_cast<uint8_t>(aucRuled[w] | 1u << b);
        vrkunloadPackedPlan::Chunk& chunk = pplan->achunk[w / 2];
        int32_t iAt = 8 * (w % 2) + b;
        PackedRule rule = _vrkunloadPackedRule(place, i);
        chunk.aucMin[iAt] = rule.ucMin;
        chunk.aucRange[iAt] = static_cast<uint8_t>(rule.ucMax - rule.ucMin);
        chunk.aucLowMin[iAt] = rule.ucLowMin;
        chunk.aucLowRange[iAt] = static_cast<uint8_t>(rule.ucLowMax - rule.ucLowMin);
        ullBits |= uint64_t{1} << (8 * w + b);
        if (i == 3)
            ullDay = uint64_t{1} << (8 * w + b);
    }
    if (place.sNullOffset >= 0) {
        if (pplan->iNbNull == vrkunloadPackedPlan::iMaxValues)
            return false;
        pplan->anull[pplan->iNbNull++] = {place.sNullOffset, ullBits};
    }
    if (place.usType == VRKTS_COL_DATE || place.usType == VRKTS_COL_TIMESTAMP) {
        if (pplan->iNbDay == vrkunloadPackedPlan::iMaxValues)
            return false;
        pplan->aday[pplan->iNbDay++] = {static_cast<int16_t>(place.sOffset + 2), ullDay};
    }
    return true;
}

// The windows of the plan, in the order of the values: one from the first
// value not yet placed (or from the last 8 bytes that hold every value) over
// the values of 8 bytes or less that lie whole inside it, or the two that
// end where a longer value does. False when they need more windows than the
// plan has.
static bool _vrkunloadPlanChunks(vrkunloadPackedPlan* pplan, const vrkunload* punload, uint8_t* pboPlaced)
{
    const vrkunload::PackedPlace* aPlace = punload->aPacked;
    uint8_t aucRuled[2 * vrkunloadPackedPlan::iMaxChunks] = {};
    for (int32_t iLeft = punload->iNbPacked; iLeft > 0;) {
        int32_t iFirst = -1;
        for (int32_t k = 0; k < punload->iNbPacked; k++)
            if (pboPlaced[k] == 0 && (iFirst < 0 || aPlace[k].sOffset < aPlace[iFirst].sOffset))
                iFirst = k;
        const vrkunload::PackedPlace& first = aPlace[iFirst];
        if (first.ucSize > 8) {
            int32_t iEnd = first.sOffset + first.ucSize;
            int32_t wFirst = _vrkunloadPlanWindow(pplan, iEnd - 16);
            int32_t wLast = wFirst < 0 ? -1 : _vrkunloadPlanWindow(pplan, iEnd - 8);
            if (wLast < 0 || !_vrkunloadPlanValue(pplan, first, wFirst, wLast, iEnd - 8, aucRuled))
                return false;
            pboPlaced[iFirst] = 1;
            iLeft--;
            continue;
        }
        // Every value ends inside the fixed part, and the header lies before it.
        int32_t iAt = std::min<int32_t>(first.sOffset, punload->iPackedEnd - 8);
        int32_t w = _vrkunloadPlanWindow(pplan, iAt);
        if (w < 0)
            return false;
        for (int32_t k = 0; k < punload->iNbPacked; k++) {
            if (pboPlaced[k] != 0 || aPlace[k].ucSize > 8 || aPlace[k].sOffset < iAt ||
                aPlace[k].sOffset + aPlace[k].ucSize > iAt + 8)
                continue;
            if (!_vrkunloadPlanValue(pplan, aPlace[k], w, w, INT32_MAX, aucRuled))
                return false;
            pboPlaced[k] = 1;
            iLeft--;
        }
    }
    return true;
}

uint32_t _vrkunloadInitPackedPlan(vrkunload* punload)
{
    if (punload->iNbPacked == 0)
        return 0;
    auto* pplan = static_cast<vrkunloadPackedPlan*>(
        std::aligned_alloc(alignof(vrkunloadPackedPlan), sizeof(vrkunloadPackedPlan)));
    auto* pboPlaced = static_cast<uint8_t*>(calloc(static_cast<size_t>(punload->iNbPacked), 1));
    if (pplan == nullptr || pboPlaced == nullptr) {
        free(pplan);
        free(pboPlaced);
        return _vrkunloadMemory();
    }
    std::memset(pplan, 0, sizeof *pplan);
    bool boPlanned = _vrkunloadPlanChunks(pplan, punload, pboPlaced);
    free(pboPlaced);
    if (!boPlanned) {
        free(pplan);
        pplan = nullptr;
    }
    punload->pplanPacked = pplan;
    return 0;
}

// The lists of the table's columns whose values lie behind the fixed part,
// and of those of packed types.
[[nodiscard]] static uint32_t _vrkunloadInitVarying(vrkunload* punload)
{
    const TBDESC* pdesc = punload->pts->pTbDesc;
    auto n = static_cast<size_t>(std::max<int16_t>(pdesc->sNbCol, 1));
    punload->aVarying = static_cast<vrkunload::VaryingPlace*>(calloc(n, sizeof(vrkunload::VaryingPlace)));
    punload->aPacked = static_cast<vrkunload::PackedPlace*>(calloc(n, sizeof(vrkunload::PackedPlace)));
    if (punload->aVarying == nullptr || punload->aPacked == nullptr)
        return _vrkunloadMemory();
    for (int16_t i = 0; i < pdesc->sNbCol; i++) {
        const TBDESCCOL& col = pdesc->pCol[i];
        uint16_t usSize = 0;
        int boNullable = 0;
        if (_vrkunloadIsVariableColumn(pdesc, i, &usSize, &boNullable))
            punload->aVarying[punload->iNbVarying++] = {col.sOffset, col.sNullOffset};
        else if (uint8_t ucSize = _vrkunloadPackedSize(col); ucSize != 0) {
            // The entry is zero from calloc.
            vrkunload::PackedPlace* pplace = &punload->aPacked[punload->iNbPacked++];
            pplace->sOffset = col.sOffset;
            pplace->sNullOffset = col.sNullOffset;
            pplace->usType = col.usType;
            pplace->ucPrecision = static_cast<uint8_t>(col.usLength >> 8);
            pplace->ucSize = ucSize;
            pplace->sColumn = i;
            _vrkunloadInitPackedMasks(pplace);
            punload->iPackedEnd = std::max({punload->iPackedEnd, col.sOffset + ucSize, col.sNullOffset + 1});
        }
    }
    return _vrkunloadInitPackedPlan(punload);
}

uint32_t _vrkunloadSetUp(vrkunload* punload)
{
    uint32_t ulRc = vrktsLaunchThreads(punload->pts);
    OMSGS_TRACE("Launch: 0x%x\n", static_cast<unsigned>(ulRc));
    if (ulRc == 0) {
        vrktsGetDescTable(punload->pts, &ulRc);
        OMSGS_TRACE("Descriptor: 0x%x\n", static_cast<unsigned>(ulRc));
    }
    if (ulRc == 0)
        ulRc = _vrkunloadInitVarying(punload);
    if (ulRc == 0)
        ulRc = _vrkunloadInitExp(punload);
    if (ulRc == 0)
        ulRc = _vrkunloadInitUnit(punload);
    if (ulRc == 0)
        ulRc = _vrkunloadInitWhere(punload);
    if (ulRc == 0)
        ulRc = _vrkunloadInitTarget(punload);
    if (ulRc == 0)
        _vrkunloadInitFromPage(punload);
    if (ulRc == 0)
        ulRc = _vrkunloadInitRecords(punload->punitFirst);
    OMSGS_TRACE("Set-up: 0x%x\n", static_cast<unsigned>(ulRc));
    return ulRc;
}

// Once every unit took the object's pages to their end: a pointer record
// whose overflow record was not met lost its row, which no page showed; an
// overflow record that no pointer names is a row no table holds.
[[nodiscard]] static uint32_t _vrkunloadCheckLinks(const vrkunload* punload, vrkunloadUnit* const* apunit)
{
    if (punload->pts == nullptr || punload->pts->funcPageRows == nullptr)
        return 0;
    vrktsPageLinks sum = {};
    for (int32_t u = 0; u < punload->iNbThread; u++) {
        if (apunit[u] == nullptr || !apunit[u]->boScanned)
            return 0;
        vrktsAddLinks(&sum, apunit[u]->links);
    }
    if (sum.ullHash == 0 && sum.iPointers == sum.iOverflows)
        return 0;
    char acTable[300];
    _vrkunloadTableName(punload, acTable, sizeof acTable);
    if (sum.iPointers != sum.iOverflows)
        return orcDamaged(VRKUNLOAD_RC_DAMAGED, acTable,
                          "partition %d: its pages hold %d pointer records but %d overflow records, so that rows "
                          "moved to other pages are missing or doubled",
                          punload->iPartition, sum.iPointers, sum.iOverflows);
    return orcDamaged(VRKUNLOAD_RC_DAMAGED, acTable,
                      "partition %d: some of its %d pointer records name places that hold no overflow record, so "
                      "that rows moved to other pages are missing or doubled",
                      punload->iPartition, sum.iPointers);
}

uint32_t vrkunloadUnload(vrkunload* punload)
{
    OASSERT(punload->pts != NULL);
    uint32_t ulRc = _vrkunloadSetUp(punload);
    vrkunloadUnit** apunit = nullptr;
    if (ulRc == 0) {
        apunit = static_cast<vrkunloadUnit**>(calloc(static_cast<size_t>(punload->iNbThread), sizeof(void*)));
        if (apunit == nullptr)
            ulRc = VRKUNLOAD_RC_MEMORY;
    }
    if (ulRc == 0 && punload->iNbThread == 1) {
        apunit[0] = vrkunloadGiveUnit(punload);
        _vrkunloadRunUnit(apunit[0]);
    } else if (ulRc == 0) {
        // Every unit is made before the first starts, so that a failed clone
        // leaves the made ones to run to the end of the pages.
        int32_t iMade = 0;
        for (; iMade < punload->iNbThread; iMade++) {
            uint32_t ulClone = 0;
            apunit[iMade] =
                iMade == 0 ? vrkunloadGiveUnit(punload) : _vrkunloadCloneUnit(punload->punitFirst, iMade, &ulClone);
            if (apunit[iMade] == nullptr) {
                ulRc = ulClone;
                break;
            }
        }
        for (int32_t u = 0; u < iMade; u++) {
            pthread_t thread;
            int iErr = pthread_create(&thread, nullptr, _vrkunloadRunUnit, apunit[u]);
            if (iErr != 0) {
                // Its share of the pages would be missing: the run says why.
                ulRc = orcHigher(ulRc, orcFail(VRKUNLOAD_RC_THREAD, vrku359e,
                                               static_cast<unsigned>(VRKUNLOAD_RC_THREAD), strerror(iErr)));
                break;
            }
            apunit[u]->thread = static_cast<uintptr_t>(thread);
        }
        // A unit that could not start never takes a page: the readers are
        // stopped below, once the started ones are joined.
    }
    uint32_t ulRcShared = ulRc;
    if (apunit != nullptr) {
        for (int32_t u = 0; u < punload->iNbThread; u++) {
            if (apunit[u] == nullptr)
                continue;
            if (apunit[u]->thread != 0)
                pthread_join(static_cast<pthread_t>(apunit[u]->thread), nullptr);
            if (punload->iNbThread == 1 || apunit[u]->thread != 0) {
                ulRc = orcJoin(ulRc, apunit[u]->iRc);
                ulRcShared = orcJoin(ulRcShared, apunit[u]->iRcShared);
            }
        }
        if (punload->iNbThread > 1 && apunit[0] != nullptr) {
            for (int32_t u = 1; u < punload->iNbThread; u++)
                if (apunit[u] != nullptr)
                    _vrkunloadFoldSubstituted(apunit[0], apunit[u]);
            uint32_t ulSubstituted = _vrkunloadReportSubstituted(apunit[0]);
            if (ulSubstituted != 0) {
                ulRc = orcJoin(ulRc, ulSubstituted);
                ulRcShared = orcJoin(ulRcShared, ulSubstituted);
            }
        }
        uint32_t ulLinks = _vrkunloadCheckLinks(punload, apunit);
        if (ulLinks != 0) {
            ulRc = orcJoin(ulRc, ulLinks);
            ulRcShared = orcJoin(ulRcShared, ulLinks);
        }
        uint32_t ulRefused = _vrkunloadReportRefused(punload);
        if (ulRefused != 0)
            ulRc = orcJoin(ulRc, ulRefused);
        // Only once all are joined: the clones read the first unit's
        // prepared constants until their end.
        for (int32_t u = punload->iNbThread - 1; u >= 0; u--)
            _vrkunloadDestroyUnit(apunit[u]);
        free(apunit);
    }
    // The readers are stopped and joined on every path, the failed set-up
    // included, before anyone releases what they read from.
    uint32_t ulDestroy = vrktsDestroy(punload->pts, punload->iPartition);
    punload->pts = nullptr;
    ulRc = orcJoin(ulRc, ulDestroy);
    ulRcShared = orcJoin(ulRcShared, ulDestroy);
    punload->iRcShared = ulRcShared;
    OMSGS_TRACE("Unload ends: 0x%x\n", static_cast<unsigned>(ulRc));
    if (ulRc == VRKUNLOAD_RC_MEMORY)
        return orcFail(VRKUNLOAD_RC_MEMORY, vrku430e);
    return ulRc;
}

// ---------------------------------------------------------------------------
// Release.

uint32_t vrkunloadDestroy(vrkunload* punload)
{
    if (punload == nullptr)
        return 0;
    uint32_t ulRc = 0;
    if (punload->ulFlags & VRKUNLOAD_F_OWN_UNIT)
        _vrkunloadDestroyUnit(punload->punitFirst);
    for (int32_t s = 0; punload->aunloadSelect != nullptr && s < punload->iNbSelect; s++) {
        vrkunloadSelect* pselect = &punload->aunloadSelect[s];
        vrknodeDestroy(pselect->pnodeWhere);
        for (int32_t e = 0; pselect->apcolExp != nullptr && e < pselect->iNbExp; e++)
            vrkcolDestroy(pselect->apcolExp[e]);
        free(pselect->apcolExp);
        free(pselect->aiExpOffset);
        free(pselect->acoldefKey);
        for (int32_t u = 0; pselect->appartKey != nullptr && u < punload->iNbThread; u++)
            db2utilDestroyPartKey(pselect->appartKey[u]);
        free(pselect->appartKey);
        for (int32_t u = 0; pselect->aapaswGate != nullptr && u < punload->iNbThread; u++) {
            for (int32_t g = 0; pselect->aapaswGate[u] != nullptr && g < pselect->iNbGate; g++)
                // The run's end: each writer's failure is taken from vrkaswDestroy.
                if (pselect->aapaswGate[u][g] != nullptr)
                    ulRc = orcHigher(ulRc, vrkaswGateClose(pselect->aapaswGate[u][g]));
            free(pselect->aapaswGate[u]);
        }
        free(pselect->aapaswGate);
        for (int32_t u = 0; pselect->apaswGateLob != nullptr && u < punload->iNbThread; u++)
            // The run's end: each writer's failure is taken from vrkaswDestroy.
            if (pselect->apaswGateLob[u] != nullptr)
                ulRc = orcHigher(ulRc, vrkaswGateClose(pselect->apaswGateLob[u]));
        free(pselect->apaswGateLob);
        // The LOB writer's failure is not merged into the run's code here yet.
        if (pselect->paswLob != nullptr)
            ulRc = orcHigher(ulRc, vrkaswDestroy(pselect->paswLob));
        for (int32_t c = 0; pselect->apcolTable != nullptr && c < pselect->iNbColTable; c++)
            free(pselect->apcolTable[c]);
        free(pselect->apcolTable);
    }
    _vrkunloadFreeLines(punload->aunloadSelect);
    free(punload->apcharDefault);
    free(punload->aVarying);
    free(punload->aPacked);
    free(punload->pplanPacked);
    // A run that failed before its end left the access object: its readers
    // are stopped and joined here at the latest.
    // The page source's failures were taken when it was read; its end loses no row.
    if (punload->pts != nullptr)
        ulRc = orcHigher(ulRc, vrktsDestroy(punload->pts, punload->iPartition));
    _vrkunloadFreeLines(punload);
    return ulRc;
}
