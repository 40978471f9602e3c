// Loading the catalog of a backup image: the handle of the catalog partition,
// the configuration holder and code page from the image, the loader threads
// over the catalog tables' access objects, the page loop they share, and the
// source types of distinct columns from the image's SYSDATATYPES.
#include "vrkbkcat.h"
#include "vrkbkcat_int.h"

#include "vrkbk.h"

#include "oassert.h"
#include "obytes.h"
#include "ochaine.h"
#include "ochar.h"
#include "ocnvft.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "ostack.h"
#include "osysibm.h"
#include "vrk3db2util.h"
#include "vrk3sqlcat.h"
#include "vrk3stats.h"
#include "vrkts.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <pthread.h>
#include <string>

OMSGS_MODULE("$SYSIBM", nullptr);

namespace {

enum class _bkcatKind
{
    TABLES,
    COLUMNS,
    TABLESPACES,
    DATATYPES
};

// Tells the reader to stop once every asked table is found and all their
// columns are in; called by both loaders after their changes.
void _progress(sysibmLoader* ploader, bool boTablesFound)
{
    sysibmProgress* pprogress = ploader->pprogress;
    if (pprogress == nullptr)
        return;
    std::lock_guard<std::mutex> lock(pprogress->mutex);
    if (boTablesFound)
        pprogress->boTablesFound = true;
    pbk* pbk = ploader->pbkHandle;
    if (pprogress->boTablesFound && std::atomic_ref<int32_t>(pbk->iCatalogColumnsLoaded).load() ==
                                        std::atomic_ref<int32_t>(pbk->iCatalogColumnsExpected).load())
        std::atomic_ref<uint32_t>(pbk->ulFlags).fetch_or(VRKBK_F_CATALOG_TABLES_FOUND);
}

// A chain of catalog records; the data-type records have no size entry of
// their own, so their chain is made here with the same destroy procedure.
ochaine* _createChaine(int16_t sObid)
{
    if (sObid != OSYSIBM_OBID_SYSDATATYPES)
        return osysibmCreateChaine(sObid);
    ochaine* pchaine = ochaineCreate(sizeof(Sysdatatypes), nullptr, osysibmChaineDestroyProc);
    if (pchaine != nullptr)
        pchaine->pData = reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint16_t>(sObid)));
    return pchaine;
}

[[nodiscard]] uint32_t _noMemory()
{
    return orcNoMemory(VRKBKCAT_RC_MEMORY, "LOADING THE CATALOG");
}

// One record the loader's parser returned, into the result.
void _keep(sysibmLoader* ploader, _bkcatKind kind, void* precord)
{
    ochaineAppend(ploader->pchaine, precord);
    if (kind == _bkcatKind::COLUMNS) {
        _progress(ploader, false);
        return;
    }
    if (kind == _bkcatKind::TABLES && ploader->pstackTables != nullptr && ploader->pprogress != nullptr &&
        uint32_t(ploader->pchaine->iItemCount) * 2 == ostackGetCount(ploader->pstackTables))
        _progress(ploader, true);
}

void* _parse(sysibmLoader* ploader, _bkcatKind kind, const uint8_t* pRecord, uint32_t* prc)
{
    switch (kind) {
    case _bkcatKind::TABLES: return _sysibmCreateSysTableFromRecord(ploader, pRecord, prc);
    case _bkcatKind::COLUMNS: return _sysibmCreateSysColumnsFromRecord(ploader, pRecord, prc);
    case _bkcatKind::TABLESPACES: return _sysibmCreateSysTablespaceFromRecord(ploader, pRecord, prc);
    case _bkcatKind::DATATYPES: return _sysibmCreateSysDatatypeFromRecord(ploader, pRecord, prc);
    }
    return nullptr;
}

// The page loop of the three loaders. The end of the pages ends it with 0;
// a page, record or parser failure stops the access object and stays in the
// context, so that the load fails rather than passing for a whole catalog.
void _pageLoop(sysibmLoader* ploader, _bkcatKind kind)
{
    static const char* const apzcTable[] = {"SYSIBM.SYSTABLES of the image", "SYSIBM.SYSCOLUMNS of the image",
                                            "SYSIBM.SYSTABLESPACES of the image", "SYSIBM.SYSDATATYPES of the image"};
    static const int16_t asObid[] = {OSYSIBM_OBID_SYSTABLES, OSYSIBM_OBID_SYSCOLUMNS, OSYSIBM_OBID_SYSTABLESPACE,
                                     OSYSIBM_OBID_SYSDATATYPES};
    const char* pzcTable = apzcTable[int(kind)];
    vrkts* pts = ploader->pts;
    uint32_t ulRc = 0;
    if (vrktsGetDescTable(pts, &ulRc) == nullptr && ulRc == 0)
        ulRc = VRKTS_RC_NO_TBDESC;
    if (ulRc == 0 && ploader->pchaine == nullptr && (ploader->pchaine = _createChaine(asObid[int(kind)])) == nullptr)
        ulRc = _noMemory();
    uintptr_t uCursor = 0;
    while (ulRc == 0) {
        uint8_t* pPage = vrktsGetNextPage(pts, &uCursor, &ulRc);
        if (pPage == nullptr)
            break;
        int16_t sSlots = vrktsGetSlotNumber(pPage, pts->ulPageSize);
        uint32_t ulPage = get_be32(obytes(pPage, pts->ulPageSize), VRKTS_PH_OBJECT_PAGE);
        if (sSlots < 0)
            ulRc = orcDamaged(VRKBKCAT_RC_DAMAGED, pzcTable, "page %u: its slot directory lies past its end", ulPage);
        for (int16_t s = 0; s < sSlots && ulRc == 0; s++) {
            uint16_t usType = 0;
            const uint8_t* pRecord = vrktsReadSlot(pPage, pts->ulPageSize, s, &usType);
            if (pRecord == nullptr) {
                if (usType == VRKTS_REC_DAMAGED)
                    ulRc = orcDamaged(VRKBKCAT_RC_DAMAGED, pzcTable, "page %u, slot %d: the record lies past the page",
                                      ulPage, s);
                continue;
            }
            if (usType != VRKTS_REC_NORMAL && usType != VRKTS_REC_OVERFLOW)
                continue;
            if (pRecord[4] != 1) {
                if (pRecord[4] == 2)
                    OMSGS_TRACE("COMPRESSED RECORD Discarded\n");
                // A moved row whose format is lost would drop a catalog row.
                else if (usType == VRKTS_REC_OVERFLOW && !vrktsIsTBDescRecord(pts, pRecord))
                    ulRc = orcDamaged(VRKBKCAT_RC_DAMAGED, pzcTable,
                                      "page %u, slot %d: its overflow record holds no row of format 1", ulPage, s);
                continue;
            }
            if (void* precord = _parse(ploader, kind, pRecord, &ulRc))
                _keep(ploader, kind, precord);
        }
    }
    if (ulRc != 0 && ulRc != VRKTS_RC_EOF)
        vrktsStop(pts);
    ploader->iRc = ulRc == VRKTS_RC_EOF || ulRc == VRKBKCAT_RC_ALL_FOUND ? 0 : ulRc;
    OMSGS_TRACE("Loader of %s: %d records, rc 0x%x\n", pzcTable,
                ploader->pchaine != nullptr ? ploader->pchaine->iItemCount : 0, ulRc);
}

// A copy of the pairs with strings of its own: the table loader releases the
// caller's strings as it finds their tables while the column loader reads on.
ostack* _clonePairs(const ostack* pstack, uint32_t* prc)
{
    ostack* pcopy = ostackCreate(std::max<uint32_t>(ostackGetCount(pstack), 1));
    if (pcopy == nullptr) {
        *prc = _noMemory();
        return nullptr;
    }
    for (uint32_t ul = 0; ul < ostackGetCount(pstack); ul++) {
        auto* pchar = static_cast<const ochar*>(ostackGetAt(pstack, ul));
        ochar* pclone = pchar != nullptr ? ocharClone(pchar) : nullptr;
        if (pchar != nullptr && pclone == nullptr)
            *prc = _noMemory();
        // The copy is as large as the pairs: a push never grows it.
        if (!ostackPush(pcopy, pclone)) {
            ocharDestroy(pclone);
            *prc = _noMemory();
            break;
        }
    }
    return pcopy;
}

void _destroyPairs(ostack* pstack)
{
    if (pstack == nullptr)
        return;
    while (!ostackIsEmpty(pstack))
        ocharDestroy(static_cast<ochar*>(ostackPull(pstack)));
    ostackDestroy(pstack);
}

// The access object of a catalog table over the handle; none with *prc.
vrkts* _catalogTs(pbk* pbk, int32_t iFileId, uint32_t ulOptions, uint32_t* prc)
{
    return vrktsCreateFromBackup(vrkbkCreateTs, pbk, 0, static_cast<uint16_t>(iFileId), ulOptions, 0, nullptr, prc);
}

// Runs the column and table loaders as two threads, the column loader first.
// A thread that cannot start leaves its object stopped, so that the reader
// never waits for it; the result is then the error number.
[[nodiscard]] uint32_t _runLoaders(sysibmLoader* pcolumns, sysibmLoader* ptables)
{
    pthread_t threadColumns{}, threadTables{};
    int iErrColumns = pthread_create(&threadColumns, nullptr, _sysibmLoadSyscolumns, pcolumns);
    if (iErrColumns != 0)
        vrktsStop(pcolumns->pts);
    int iErrTables = pthread_create(&threadTables, nullptr, _sysibmLoadSystable, ptables);
    if (iErrTables != 0)
        vrktsStop(ptables->pts);
    if (iErrTables == 0)
        pthread_join(threadTables, nullptr);
    if (iErrColumns == 0)
        pthread_join(threadColumns, nullptr);
    return static_cast<uint32_t>(iErrColumns != 0 ? iErrColumns : iErrTables);
}

// The load's result: a failed start, then the table loader's, then the
// column loader's failure.
[[nodiscard]] uint32_t _result(uint32_t ulStart, const sysibmLoader& tables, const sysibmLoader& columns)
{
    if (ulStart != 0)
        return ulStart;
    return tables.iRc != 0 ? tables.iRc : columns.iRc;
}

void _destroyChaine(ochaine* pchaine)
{
    if (pchaine != nullptr)
        ochaineDestroy(pchaine);
}

// A catalog name without its trailing blanks.
std::string text(const ochar* pchar)
{
    std::string str =
        pchar != nullptr ? std::string(ocharGetBuffer(pchar), size_t(std::max(pchar->iSizeUsed, 0))) : std::string();
    while (!str.empty() && str.back() == ' ')
        str.pop_back();
    return str;
}

bool _sameText(const ochar* pcharA, const ochar* pcharB)
{
    return pcharA != nullptr && pcharB != nullptr && ocharCompare(pcharA, pcharB, ' ') == 0;
}

template <typename F>
void _forEachDistinct(ochaine* pchaineTables, F f)
{
    for (void* pt = pchaineTables->pitemTop; pt != nullptr; pt = static_cast<osysibmHeader*>(pt)->ItemNext) {
        auto* ptable = static_cast<SYSTABLES*>(pt);
        for (void* pc = ptable->COLUMNS_CHILD != nullptr ? ptable->COLUMNS_CHILD->pitemTop : nullptr; pc != nullptr;) {
            auto* pcol = static_cast<SYSCOLUMNS*>(pc);
            pc = pcol->header.ItemNext; // f may take the column out
            if (pcol->TYPEID == OSYSIBM_DISTINCT && !f(ptable, pcol))
                return;
        }
    }
}

// The (name, schema) pairs of the distinct types that the tables' columns
// name, each once, the schemas without their blanks (an image may pad them
// where SYSCOLUMNS does not). None with *prc 0 when no column names one.
ostack* _distinctPairs(ochaine* pchaineTables, uint32_t* prc)
{
    ostack* pstack = nullptr;
    _forEachDistinct(pchaineTables, [&](SYSTABLES*, SYSCOLUMNS* pcol) {
        if (pcol->TYPENAME == nullptr || pcol->TYPESCHEMA == nullptr)
            return true;
        if (pstack == nullptr && (pstack = ostackCreate(8)) == nullptr) {
            *prc = _noMemory();
            return false;
        }
        for (uint32_t ul = 0; ul + 1 < ostackGetCount(pstack); ul += 2)
            if (_sameText(static_cast<const ochar*>(ostackGetAt(pstack, ul)), pcol->TYPENAME) &&
                _sameText(static_cast<const ochar*>(ostackGetAt(pstack, ul + 1)), pcol->TYPESCHEMA))
                return true;
        std::string strSchema = text(pcol->TYPESCHEMA);
        ochar* pcharName = ocharClone(pcol->TYPENAME);
        ochar* pcharSchema =
            ocharCreateFromFixed(strSchema.data(), static_cast<int>(strSchema.size()), pcol->TYPESCHEMA->usCCSID);
        if (pcharName == nullptr || pcharSchema == nullptr) {
            ocharDestroy(pcharName);
            ocharDestroy(pcharSchema);
            *prc = _noMemory();
            return false;
        }
        if (!ostackPushPair(pstack, pcharName, pcharSchema)) {
            ocharDestroy(pcharName);
            ocharDestroy(pcharSchema);
            *prc = _noMemory();
            return false;
        }
        return true;
    });
    return pstack;
}

// The image's distinct types of the pairs, read in a pass of their own (the
// first reading stopped once the tables were in). An image that names no
// SYSDATATYPES gives an empty chain; none with *prc the failure.
ochaine* _loadDatatypes(vrktask* ptaskBackupCat, ostack* pstackPairs, uint32_t* prc)
{
    ochaine* pchaine = _createChaine(OSYSIBM_OBID_SYSDATATYPES);
    if (pchaine == nullptr) {
        *prc = _noMemory();
        return nullptr;
    }
    pbk* pbk = vrkbkCreateExtended(ptaskBackupCat, 0, prc);
    if (pbk == nullptr) {
        ochaineDestroy(pchaine);
        return nullptr;
    }
    vrkbkInit(pbk, 0);
    if (pbk->iSysDatatypesId > 0) {
        vrkts* pts = _catalogTs(pbk, pbk->iSysDatatypesId, 0, prc);
        if (pts != nullptr) {
            sysibmLoader types{pts, pchaine, pbk->pcharDbName, pstackPairs, nullptr, nullptr, 0, pbk, nullptr};
            *prc = vrkbkLaunchDispatcher(pbk);
            if (*prc == 0)
                _sysibmLoadSysdatatypes(&types);
            else
                vrktsStop(pts);
            vrkbkDestroyDispatcher(pbk);
            // The page source's failures were taken when it was read; its end loses no row.
            (void)vrktsDestroy(pts, -1);
            if (*prc == 0)
                *prc = types.iRc;
        }
    }
    vrkbkDestroyExtended(pbk);
    if (*prc != 0) {
        ochaineDestroy(pchaine);
        return nullptr;
    }
    return pchaine;
}

// The column's default, read as a value of its source type now that it is
// known; false when memory ran out. The text stays only where an IXF file
// can describe it, as for the other columns of an image.
bool _distinctDefault(SYSCOLUMNS* pcol)
{
    const ochar* pcharText = pcol->DEFAULTTEXT;
    bool boNoMemory = false;
    pcol->DEFAULTVALUE = sqlcatGetDefaultValue(pcol->SOURCETYPEID, pcharText != nullptr ? pcharText->iSizeUsed : -1,
                                               &pcol->NULLS, pcharText != nullptr ? ocharGetBuffer(pcharText) : nullptr,
                                               pcol->LENGTH, pcol->SCALE, static_cast<uint16_t>(pcol->CODEPAGE),
                                               static_cast<uint16_t>(pcol->DBCSCODEPG), &boNoMemory);
    if (pcharText != nullptr && pcharText->iSizeUsed > 254) {
        ocharDestroy(pcol->DEFAULTTEXT);
        pcol->DEFAULTTEXT = nullptr;
    }
    return !boNoMemory;
}

// Gives every DISTINCT column its source type from the image's SYSDATATYPES,
// as the live catalog's loader does. A column whose type the image does not
// describe, or whose source no column can have, is named with VRKU184E and
// taken out of its table, which then lacks a column; a table asked by name
// then fails the load with VRKBKCAT_RC_UNSUPPORTED. 0, or the failure.
[[nodiscard]] uint32_t _resolveDistinct(vrktask* ptaskBackupCat, ochaine* pchaineTables, bool boByName)
{
    uint32_t ulRc = 0;
    ostack* pstackPairs = _distinctPairs(pchaineTables, &ulRc);
    ochaine* pchaineTypes =
        ulRc == 0 && pstackPairs != nullptr ? _loadDatatypes(ptaskBackupCat, pstackPairs, &ulRc) : nullptr;
    _destroyPairs(pstackPairs);
    if (ulRc != 0)
        return ulRc;
    uint32_t ulUnsupported = 0;
    _forEachDistinct(pchaineTables, [&](SYSTABLES* ptable, SYSCOLUMNS* pcol) {
        const Sysdatatypes* ptype = nullptr;
        for (void* p = pchaineTypes != nullptr ? pchaineTypes->pitemTop : nullptr; p != nullptr && ptype == nullptr;
             p = static_cast<osysibmHeader*>(p)->ItemNext)
            if (auto* pt = static_cast<const Sysdatatypes*>(p);
                _sameText(pt->NAME, pcol->TYPENAME) && _sameText(pt->SCHEMA, pcol->TYPESCHEMA))
                ptype = pt;
        uint32_t ulSet =
            ptype != nullptr && ptype->SOURCETYPE != nullptr
                ? sqlcatSetDistinctSource(pcol, ptype->SOURCETYPE, ptype->DATATYPEID, ptype->LENGTH, ptype->SCALE)
                : SQLCAT_RC_UNSUPPORTED;
        if (ulSet == 0 && !_distinctDefault(pcol))
            ulSet = _noMemory();
        if (ulSet == SQLCAT_RC_UNSUPPORTED) {
            std::string strWhat = "DISTINCT OF COLUMN " + text(pcol->NAME) + " OF TABLE " + text(ptable->CREATOR) +
                                  "." + text(ptable->NAME);
            omsgsFMTEDO(vrku184e, strWhat.c_str());
            ochaineRemoveItem(ptable->COLUMNS_CHILD, pcol);
            osysibmDestroy(pcol);
            if (boByName && ulUnsupported == 0)
                ulUnsupported = VRKBKCAT_RC_UNSUPPORTED;
            return true;
        }
        if (ulSet != 0) {
            // Memory ran out (after VRK0666F): the catalog is given up.
            ulRc = VRKBKCAT_RC_MEMORY;
            return false;
        }
        return true;
    });
    _destroyChaine(pchaineTypes);
    return ulRc != 0 ? ulRc : ulUnsupported;
}

// A table asked by name must come with all its columns: its SELECT would
// describe fewer otherwise. A catalog that disagrees with itself is named as
// damage with both counts (after VRKU353I when none was found); or 0.
[[nodiscard]] uint32_t _checkColumns(ochaine* pchaineTables)
{
    for (void* p = pchaineTables->pitemTop; p != nullptr; p = static_cast<osysibmHeader*>(p)->ItemNext) {
        auto* ptable = static_cast<SYSTABLES*>(p);
        int32_t iColumns = ptable->COLUMNS_CHILD != nullptr ? ptable->COLUMNS_CHILD->iItemCount : 0;
        if (iColumns == ptable->COLCOUNT)
            continue;
        if (iColumns > 0)
            return orcDamaged(VRKBKCAT_RC_COLUMNS, "backup catalog",
                              "table %s.%s: COLCOUNT is %d but %d columns were found", text(ptable->CREATOR).c_str(),
                              text(ptable->NAME).c_str(), int(ptable->COLCOUNT), int(iColumns));
        // VRKU353I is a notice: the damage it shows gets its own E message.
        (void)orcFail(VRKBKCAT_RC_COLUMNS, vrku353i, text(ptable->CREATOR).c_str(), text(ptable->NAME).c_str());
        return orcDamaged(VRKBKCAT_RC_COLUMNS, "backup catalog", "table %s.%s: COLCOUNT is %d but no column was found",
                          text(ptable->CREATOR).c_str(), text(ptable->NAME).c_str(), int(ptable->COLCOUNT));
    }
    return 0;
}

} // namespace

// A loader thread's body. Its last net: an allocation that throws ends the
// load with its message, never the process, and the reader is stopped so
// that nobody waits for its pages.
void* _loaderThread(void* pv, _bkcatKind kind)
{
    auto* ploader = static_cast<sysibmLoader*>(pv);
    try {
        _pageLoop(ploader, kind);
    } catch (const std::bad_alloc&) {
        ploader->iRc = _noMemory();
        vrktsStop(ploader->pts);
    }
    return nullptr;
}

void* _sysibmLoadSystable(void* pv)
{
    return _loaderThread(pv, _bkcatKind::TABLES);
}

void* _sysibmLoadSyscolumns(void* pv)
{
    return _loaderThread(pv, _bkcatKind::COLUMNS);
}

void* _sysibmLoadSystablespaces(void* pv)
{
    return _loaderThread(pv, _bkcatKind::TABLESPACES);
}

void* _sysibmLoadSysdatatypes(void* pv)
{
    return _loaderThread(pv, _bkcatKind::DATATYPES);
}

ochaine* sysibmLoadCatalogFromBackup(pbk* pbk, ostack* pstackTables, uint32_t* prc)
{
    *prc = 0;
    if (osysibmCreateDictType() != 0) {
        *prc = _noMemory();
        return nullptr;
    }
    vrkbkInit(pbk, 0);
    vrkts* ptsColumns = _catalogTs(pbk, pbk->iSysColumnsId, 0, prc);
    if (ptsColumns == nullptr)
        return nullptr;
    vrkts* ptsTables = _catalogTs(pbk, pbk->iSysTablesId, 0, prc);
    if (ptsTables == nullptr) {
        // The page source's failures were taken when it was read; its end loses no row.
        (void)vrktsDestroy(ptsColumns, -1);
        return nullptr;
    }
    ostack* pstackCopy = pstackTables != nullptr ? _clonePairs(pstackTables, prc) : nullptr;
    sysibmProgress progress;
    sysibmProgress* pprogress = pstackTables != nullptr ? &progress : nullptr;
    sysibmLoader columns{ptsColumns, nullptr, pbk->pcharDbName, pstackCopy, nullptr, nullptr, 0, pbk, pprogress};
    sysibmLoader tables{ptsTables, nullptr, pbk->pcharDbName, pstackTables, nullptr, nullptr, 0, pbk, pprogress};
    if (*prc == 0)
        *prc = vrkbkLaunchDispatcher(pbk);
    if (*prc != 0) {
        // The page source's failures were taken when it was read; its end loses no row.
        (void)vrktsDestroy(ptsTables, -1);
        (void)vrktsDestroy(ptsColumns, -1);
        vrkbkDestroyDispatcher(pbk);
        _destroyPairs(pstackCopy);
        return nullptr;
    }
    uint32_t ulStart = _runLoaders(&columns, &tables);
    if (tables.pchaine == nullptr && (tables.pchaine = osysibmCreateChaine(OSYSIBM_OBID_SYSTABLES)) == nullptr &&
        ulStart == 0)
        ulStart = _noMemory();
    if (tables.pchaine != nullptr && columns.pchaine != nullptr) {
        uint32_t ulMerge = _sysibmMergeTableColumn(tables.pchaine, columns.pchaine);
        if (ulStart == 0)
            ulStart = ulMerge;
    }
    if (pstackTables != nullptr && _result(ulStart, tables, columns) == 0)
        ulStart = _checkColumns(tables.pchaine);
    // The reader stops before the objects its sessions fill go.
    vrkbkDestroyDispatcher(pbk);
    // The page source's failures were taken when it was read; its end loses no row.
    (void)vrktsDestroy(ptsColumns, -1);
    (void)vrktsDestroy(ptsTables, -1);
    _destroyChaine(columns.pchaine);
    _destroyPairs(pstackCopy);
    *prc = _result(ulStart, tables, columns);
    return tables.pchaine;
}

ochaine* sysibmLoadCatalogFromBackupWithTs(pbk* pbkFirst, vrktask* ptaskBackupCat, ostack* pstackTables,
                                           ostack* pstackTablespaces, uint32_t* prc)
{
    *prc = 0;
    if (osysibmCreateDictType() != 0) {
        *prc = _noMemory();
        return nullptr;
    }
    vrkbkInit(pbkFirst, 0);
    vrkts* ptsTbs = _catalogTs(pbkFirst, pbkFirst->iSysTablespacesId, 0, prc);
    if (ptsTbs == nullptr)
        return nullptr;
    sysibmLoader tbs{ptsTbs, nullptr, pbkFirst->pcharDbName, nullptr, pstackTablespaces, nullptr, 0, pbkFirst, nullptr};
    pbk* pbkSecond = nullptr;
    pbk* pbkUsed = pbkFirst;
    vrkts* ptsColumns = nullptr;
    vrkts* ptsTables = nullptr;
    if (ptsTbs->iTsType == VRKTS_TS_DMS) {
        // Extent-mapped catalog pages are not staged: the tablespace ids come
        // first, the other two tables from a second reading.
        *prc = vrkbkLaunchDispatcher(pbkFirst);
        if (*prc == 0)
            _sysibmLoadSystablespaces(&tbs);
        vrkbkDestroyDispatcher(pbkFirst);
        if (*prc == 0 && (pbkSecond = vrkbkCreateExtended(ptaskBackupCat, 0, prc)) != nullptr) {
            pbkUsed = pbkSecond;
            vrkbkInit(pbkSecond, 0);
            if ((ptsColumns = _catalogTs(pbkSecond, pbkSecond->iSysColumnsId, 0, prc)) != nullptr &&
                (ptsTables = _catalogTs(pbkSecond, pbkSecond->iSysTablesId, 0, prc)) != nullptr)
                *prc = vrkbkLaunchDispatcher(pbkSecond);
        }
    } else {
        // One reading: the pages of the other two that come before the
        // tablespace ids are known wait in stage files.
        if ((ptsColumns = _catalogTs(pbkFirst, pbkFirst->iSysColumnsId, VRKBKCANDIDAT_F_WHOLE_STAGE, prc)) != nullptr &&
            (ptsTables = _catalogTs(pbkFirst, pbkFirst->iSysTablesId, VRKBKCANDIDAT_F_WHOLE_STAGE, prc)) != nullptr &&
            (*prc = vrkbkLaunchDispatcher(pbkFirst)) == 0)
            _sysibmLoadSystablespaces(&tbs);
    }
    ochaine* pchaineTables = nullptr;
    if (*prc == 0 && tbs.iRc == 0) {
        sysibmLoader columns{ptsColumns, nullptr, pbkUsed->pcharDbName, nullptr, nullptr, nullptr, 0, pbkUsed, nullptr};
        // No tablespace found by name selects no table by id: an empty stack
        // stands for it.
        if (tbs.pstackTID == nullptr && (tbs.pstackTID = ostackCreate(1)) == nullptr)
            *prc = _noMemory();
        sysibmLoader tables{ptsTables, nullptr, pbkUsed->pcharDbName, pstackTables, nullptr, tbs.pstackTID, 0,
                            pbkUsed,   nullptr};
        uint32_t ulStart = *prc;
        if (ulStart == 0)
            ulStart = _runLoaders(&columns, &tables);
        else {
            vrktsStop(ptsColumns);
            vrktsStop(ptsTables);
        }
        if (tables.pchaine == nullptr && (tables.pchaine = osysibmCreateChaine(OSYSIBM_OBID_SYSTABLES)) == nullptr &&
            ulStart == 0)
            ulStart = _noMemory();
        if (tables.pchaine != nullptr && columns.pchaine != nullptr) {
            uint32_t ulMerge = _sysibmMergeTableColumn(tables.pchaine, columns.pchaine);
            if (ulStart == 0)
                ulStart = ulMerge;
        }
        _destroyChaine(columns.pchaine);
        *prc = _result(ulStart, tables, columns);
        pchaineTables = tables.pchaine;
    } else {
        if (*prc == 0)
            *prc = tbs.iRc;
        for (vrkts* pts : {ptsTbs, ptsColumns, ptsTables})
            if (pts != nullptr)
                vrktsStop(pts);
    }
    vrkbkDestroyDispatcher(pbkUsed);
    // The page source's failures were taken when it was read; its end loses no row.
    for (vrkts* pts : {ptsTbs, ptsColumns, ptsTables})
        (void)vrktsDestroy(pts, -1);
    _destroyChaine(tbs.pchaine);
    if (tbs.pstackTID != nullptr)
        ostackDestroy(tbs.pstackTID);
    vrkbkDestroyExtended(pbkSecond);
    if (*prc != 0) {
        _destroyChaine(pchaineTables);
        return nullptr;
    }
    return pchaineTables;
}

ochaine* sysibmLoadBackupCatalog(vrktask* ptaskGlobal, vrktask* ptaskBackupCat, ostack* pstackTables,
                                 ostack* pstackTablespaces, int boWholeDatabase, uint32_t* prc)
{
    *prc = 0;
    OMSGS_TRACE("Start loading backup catalog\n");
    statsTimeTrace("Before loading backup catalog");
    pbk* pbk = vrkbkCreateExtended(ptaskBackupCat, 0, prc);
    if (pbk == nullptr)
        return nullptr;
    // No database to ask: the image's header gives the code page and release.
    *prc = db2utilCreateDBCfg(ptaskGlobal, 0);
    if (*prc == 0) {
        uint16_t usCcsid = pbk->usCcsid;
        uint16_t usRelease = static_cast<uint16_t>(pbk->bmh.psqluvbmh_v7[60] << 8 | pbk->bmh.psqluvbmh_v7[61]);
        db2utilSetDBCfgItem(ptaskGlobal, DB2UTIL_CFG_CODEPAGE, &usCcsid);
        db2utilSetDBCfgItem(ptaskGlobal, DB2UTIL_CFG_RELEASE, &usRelease);
        if (gpcnvft != nullptr && gpcnvft->ccsidDbMixed == 0)
            ocnvftSetDB(nullptr, ocnvftSubstInternal(usCcsid));
    }
    ochaine* pchaine = nullptr;
    bool boTables = pstackTables != nullptr && !ostackIsEmpty(pstackTables);
    bool boTablespaces = pstackTablespaces != nullptr && !ostackIsEmpty(pstackTablespaces);
    if (*prc == 0) {
        if (boWholeDatabase)
            pchaine = sysibmLoadCatalogFromBackup(pbk, nullptr, prc);
        else if (boTablespaces)
            pchaine = sysibmLoadCatalogFromBackupWithTs(pbk, ptaskBackupCat, boTables ? pstackTables : nullptr,
                                                        pstackTablespaces, prc);
        else {
            // No table named (every SELECT was refused while parsed): an empty
            // list gives an empty catalog, as the live database gives none.
            OASSERT("no selection" && pstackTables != nullptr);
            pchaine = sysibmLoadCatalogFromBackup(pbk, pstackTables, prc);
        }
    }
    vrkbkDestroyExtended(pbk);
    if (*prc == 0 && pchaine != nullptr)
        *prc = _resolveDistinct(ptaskBackupCat, pchaine, !boWholeDatabase && !boTablespaces);
    // A catalog that did not load whole is no catalog: its tables would be
    // unloaded without columns, or skipped without a word.
    if (*prc != 0 && pchaine != nullptr) {
        ochaineDestroy(pchaine);
        pchaine = nullptr;
    }
    OMSGS_TRACE("End loading backup catalog: rc = %d\n", static_cast<int>(*prc));
    statsTimeTrace("After loading backup catalog");
    return pchaine;
}
