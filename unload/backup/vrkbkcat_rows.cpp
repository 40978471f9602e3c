// Catalog rows of a backup image into catalog records: the field maps of
// SYSTABLES, SYSCOLUMNS, SYSTABLESPACES and SYSDATATYPES, the selection by
// table, tablespace and type pairs, and the merge of columns into their
// tables. Every offset and length read from a row is checked against the
// record that holds it.
#include "vrkbkcat_int.h"

#include "vrkbk.h"

#include "obytes.h"
#include "ochaine.h"
#include "ochar.h"
#include "ofail.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "ostack.h"
#include "osysibm.h"
#include "vrk3sqlcat.h"
#include "vrkts.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

OMSGS_MODULE("$SYSIBM", nullptr);

namespace {

// Creators in the catalog may carry trailing blanks up to this many.
constexpr size_t kCreatorPad = 36;

// Positions of the fields in the catalog tables' rows.
enum : int
{
    TAB_NAME = 0,
    TAB_CREATOR = 1,
    TAB_TYPE = 2,
    TAB_CREATEDTS = 3,
    TAB_COLCOUNT = 7,
    TAB_OBID = 8,
    TAB_TID = 9,
    TAB_NPAGES = 10,
    TAB_FPAGES = 11,
    TAB_BASE_NAME = 20,
    TAB_BASE_SCHEMA = 21,
    TAB_TSNAME = 22,
    TAB_INDEX_TBSPACE = 23,
    TAB_LONG_TBSPACE = 24,
    TAB_DEFINER = 29,
    TAB_PMAP_ID = 34,
};
enum : int
{
    COL_NAME = 0,
    COL_TBNAME = 1,
    COL_TBCREATOR = 2,
    COL_COLTYPE = 4,
    COL_NULLS = 5,
    COL_CODEPAGE = 6,
    COL_DBCSCODEPG = 7,
    COL_LENGTH = 8,
    COL_SCALE = 9,
    COL_COLNO = 10,
    COL_TYPENAME = 16,
    COL_TYPESCHEMA = 17,
    COL_DEFAULT = 18,
    COL_LENGTH2 = 19,
    COL_LOGGED = 20,
    COL_COMPACT = 21,
    COL_COMPOSITE_CODEPAGE = 24,
};
enum : int
{
    TBS_NAME = 0,
    TBS_CREATOR = 1,
    TBS_ID = 3,
    TBS_TYPE = 4,
    TBS_DATATYPE = 5,
    TBS_EXTENTSIZE = 6,
    TBS_PREFETCHSIZE = 7,
    TBS_NGNAME = 11,
    TBS_BUFFERPOOLID = 12,
    TBS_PAGESIZE = 13,
    TBS_DROP_RECOVERY = 14,
};
enum : int
{
    DT_NAME = 0,
    DT_SCHEMA = 1,
    DT_SOURCESCHEMA = 3,
    DT_SOURCETYPE = 4,
    DT_METATYPE = 5,
    DT_TYPEID = 6,
    DT_LENGTH = 8,
    DT_SCALE = 9,
};

constexpr int16_t kFlagTable = 5; // child-chain slots of the records
constexpr int16_t kFlagColumn = 1;
constexpr int16_t kFlagTablespace = 2;

// The row data of one record read through the catalog table's descriptor.
// The first field that does not fit marks the row damaged; later reads give
// zeros, so a parser reads on and looks once at the end.
struct _bkcatRow
{
    const uint8_t* pData = nullptr;
    size_t ulLength = 0;
    size_t ulFixed = 0; // the record's fixed part, behind which its texts lie
    const TBDESC* pdesc = nullptr;
    uint16_t usCcsid = 0;
    const char* pzcWhy = nullptr; // why the row is damaged
    bool boNoMemory = false;

    _bkcatRow(const sysibmLoader* ploader, const uint8_t* pRecord)
        : pData(pRecord + VRKTS_REC_HEADER), pdesc(ploader->pts->pTbDesc), usCcsid(ploader->pts->usCcsid)
    {
        // A record shorter than its header has no column to read.
        size_t ulRecord = vrktsGetRecordLength(pRecord);
        ulLength = ulRecord > VRKTS_REC_HEADER ? ulRecord - VRKTS_REC_HEADER : 0;
        ulFixed = ulRecord >= VRKTS_REC_HEADER ? get_be16(pRecord + 6) : 0;
    }

    // The fixed part of column k, ulWidth bytes, or none.
    const uint8_t* fixed(int k, size_t ulWidth)
    {
        if (pzcWhy != nullptr)
            return nullptr;
        if (pdesc == nullptr || k >= pdesc->sNbCol) {
            pzcWhy = "the table description has too few columns";
            return nullptr;
        }
        int16_t sOffset = pdesc->pCol[k].sOffset;
        if (sOffset < 0 || size_t(sOffset) + ulWidth > ulLength) {
            pzcWhy = "a column lies past the record's end";
            return nullptr;
        }
        return pData + sOffset;
    }
    char ch(int k)
    {
        const uint8_t* p = fixed(k, 1);
        return p != nullptr ? static_cast<char>(p[0]) : '\0';
    }
    int16_t s16(int k)
    {
        const uint8_t* p = fixed(k, 2);
        return p != nullptr ? get_sbe16(p) : 0;
    }
    int32_t s32(int k)
    {
        const uint8_t* p = fixed(k, 4);
        return p != nullptr ? get_sbe32(p) : 0;
    }
    // The null-indicator byte of a nullable column (0 for a column that is not).
    uint8_t nullByte(int k)
    {
        if (fixed(k, 0) == nullptr || pdesc->pCol[k].sNullOffset < 0)
            return 0;
        size_t ulAt = size_t(pdesc->pCol[k].sNullOffset);
        if (ulAt >= ulLength) {
            pzcWhy = "a null indicator lies past the record's end";
            return 0;
        }
        return pData[ulAt];
    }
    // The bytes of a varying text; false when damaged.
    bool varying(int k, const uint8_t** ppText, size_t* pulText)
    {
        const uint8_t* p = fixed(k, 4);
        if (p == nullptr)
            return false;
        size_t ulAt = get_be16(p), ulLen = get_be16(p + 2);
        if (ulAt > ulLength || ulLen > ulLength - ulAt) {
            pzcWhy = "a text lies past the record's end";
            return false;
        }
        // Placed in the fixed part, a text would read other columns' bytes.
        if (ulLen != 0 && ulAt < ulFixed) {
            pzcWhy = "a text lies in the record's fixed part";
            return false;
        }
        *ppText = pData + ulAt;
        *pulText = ulLen;
        return true;
    }
    ochar* make(const void* pv, size_t ul, uint16_t usTag)
    {
        ochar* pchar = ocharCreateFromFixed(pv, static_cast<int>(ul), usTag);
        if (pchar == nullptr)
            boNoMemory = true;
        return pchar;
    }
    ochar* text(int k)
    {
        const uint8_t* p = nullptr;
        size_t ul = 0;
        return varying(k, &p, &ul) ? make(p, ul, usCcsid) : nullptr;
    }
    // A nullable text: none when bit 0 of its indicator is set.
    ochar* textOrNull(int k)
    {
        if (nullByte(k) & 1)
            return nullptr;
        return text(k);
    }
    ochar* bytes(int k, size_t ulWidth, uint16_t usTag)
    {
        const uint8_t* p = fixed(k, ulWidth);
        return p != nullptr ? make(p, ulWidth, usTag) : nullptr;
    }

    // The failure of the row, after its message; 0 for a sound one.
    uint32_t result(const char* pzcTable) const
    {
        if (boNoMemory)
            return orcNoMemory(VRKBKCAT_RC_MEMORY, "LOADING THE CATALOG");
        if (pzcWhy != nullptr)
            return orcDamaged(VRKBKCAT_RC_DAMAGED, (std::string("SYSIBM.") + pzcTable + " of the image").c_str(),
                              "a row: %s", pzcWhy);
        return 0;
    }
};

// A record of the kind, zeroed; its kind set so that a chain's destruction
// releases it with its strings and child chains.
template <typename R>
R* _newRecord(int16_t sObid, int16_t sFlag)
{
    auto* p = static_cast<R*>(std::calloc(1, sizeof(R)));
    if (p != nullptr) {
        p->header.Obid = sObid;
        p->header.Flag = sFlag;
    }
    return p;
}

// The first pair of the stack (from the bottom, entries 2i and 2i+1) that the
// row's name and creator match, or -1.
int _findPair(const ostack* pstack, const uint8_t* pName, size_t ulName, const uint8_t* pCreator, size_t ulCreator)
{
    uint32_t ulCount = ostackGetCount(pstack);
    for (uint32_t ul = 0; ul + 1 < ulCount; ul += 2) {
        auto* pcharName = static_cast<const ochar*>(ostackGetAt(pstack, ul));
        auto* pcharCreator = static_cast<const ochar*>(ostackGetAt(pstack, ul + 1));
        if (pcharName == nullptr || pcharCreator == nullptr)
            continue;
        if (_sysibmPairMatches(pcharName, pcharCreator, pName, ulName, pCreator, ulCreator))
            return static_cast<int>(ul);
    }
    return -1;
}

bool _allPairsFound(const ostack* pstack)
{
    uint32_t ulCount = ostackGetCount(pstack);
    for (uint32_t ul = 0; ul < ulCount; ul++)
        if (ostackGetAt(pstack, ul) != nullptr)
            return false;
    return true;
}

bool _sameName(const ochar* pcharA, const ochar* pcharB)
{
    if (pcharA == nullptr || pcharB == nullptr)
        return pcharA == pcharB;
    return ocharCompare(pcharA, pcharB, ' ') == 0;
}

} // namespace

bool _sysibmPairMatches(const ochar* pcharName, const ochar* pcharCreator, const uint8_t* pName, size_t ulName,
                        const uint8_t* pCreator, size_t ulCreator)
{
    size_t ulPairName = size_t(std::max(pcharName->iSizeUsed, 0));
    size_t ulPairCreator = size_t(std::max(pcharCreator->iSizeUsed, 0));
    if (ulName != ulPairName || std::memcmp(pName, ocharGetBuffer(pcharName), ulName) != 0)
        return false;
    if (ulCreator < ulPairCreator || ulCreator - ulPairCreator > kCreatorPad ||
        std::memcmp(pCreator, ocharGetBuffer(pcharCreator), ulPairCreator) != 0)
        return false;
    for (size_t ul = ulPairCreator; ul < ulCreator; ul++)
        if (pCreator[ul] != ' ')
            return false;
    return true;
}

SYSTABLES* _sysibmCreateSysTableFromRecord(sysibmLoader* ploader, const uint8_t* pRecord, uint32_t* prc)
{
    *prc = 0;
    _bkcatRow row(ploader, pRecord);
    const uint8_t *pName = nullptr, *pCreator = nullptr;
    size_t ulName = 0, ulCreator = 0;
    row.varying(TAB_NAME, &pName, &ulName);
    row.varying(TAB_CREATOR, &pCreator, &ulCreator);
    int16_t sTid = row.s16(TAB_TID);
    if ((*prc = row.result("SYSTABLES")) != 0)
        return nullptr;

    ostack* pstackPairs = ploader->pstackTables;
    bool boSelected = false, boByPair = false;
    if (ploader->pstackTID != nullptr) {
        for (uint32_t ul = 0; ul < ostackGetCount(ploader->pstackTID) && !boSelected; ul++)
            boSelected = static_cast<int>(reinterpret_cast<intptr_t>(ostackGetAt(ploader->pstackTID, ul))) == sTid;
        if (boSelected)
            omsgsDebug("Table for tablespace %d found\n", sTid);
    }
    // A table asked by name is selected even outside the tablespaces asked:
    // its SELECT would find no table otherwise.
    if (!boSelected && pstackPairs != nullptr) {
        int iPair = _findPair(pstackPairs, pName, ulName, pCreator, ulCreator);
        if (iPair >= 0) {
            omsgsDebug("Found Table %.*s|%.*s\n", int(ulName), reinterpret_cast<const char*>(pName), int(ulCreator),
                       reinterpret_cast<const char*>(pCreator));
            // The pairs are the caller's strings: released as they are blanked.
            for (uint32_t ul : {uint32_t(iPair), uint32_t(iPair) + 1}) {
                ocharDestroy(static_cast<ochar*>(ostackGetAt(pstackPairs, ul)));
                ostackSetAt(pstackPairs, ul, nullptr);
            }
            boSelected = boByPair = true;
        } else if (ploader->pstackTID == nullptr && _allPairsFound(pstackPairs)) {
            *prc = VRKBKCAT_RC_ALL_FOUND;
        }
    }
    if (ploader->pstackTID == nullptr && pstackPairs == nullptr)
        boSelected = true;
    if (!boSelected)
        return nullptr;
    // Without a name, only tables outside the catalog's own tablespace.
    if (!boByPair) {
        const uint8_t* pTs = nullptr;
        size_t ulTs = 0;
        char cType = row.ch(TAB_TYPE);
        row.varying(TAB_TSNAME, &pTs, &ulTs);
        if ((*prc = row.result("SYSTABLES")) != 0)
            return nullptr;
        static const char acCatalog[] = "SYSCATSPACE";
        size_t ulCat = sizeof acCatalog - 1;
        while (ulTs > 0 && pTs[ulTs - 1] == ' ')
            ulTs--;
        if (cType != 'T' || (ulTs == ulCat && std::memcmp(pTs, acCatalog, ulCat) == 0))
            return nullptr;
    }

    auto* p = _newRecord<SYSTABLES>(OSYSIBM_OBID_SYSTABLES, kFlagTable);
    if (p == nullptr) {
        *prc = orcNoMemory(VRKBKCAT_RC_MEMORY, "LOADING THE CATALOG");
        return nullptr;
    }
    p->NAME = row.make(pName, ulName, row.usCcsid);
    p->CREATOR = row.make(pCreator, ulCreator, row.usCcsid);
    p->TYPE = row.ch(TAB_TYPE);
    p->CREATEDTS = row.bytes(TAB_CREATEDTS, 10, 65535);
    p->COLCOUNT = row.s16(TAB_COLCOUNT);
    p->OBID = row.s16(TAB_OBID);
    p->TID = sTid;
    p->NPAGES = row.s32(TAB_NPAGES);
    p->FPAGES = row.s32(TAB_FPAGES);
    p->BASE_NAME = row.text(TAB_BASE_NAME);
    p->BASE_SCHEMA = row.text(TAB_BASE_SCHEMA);
    p->TSNAME = row.text(TAB_TSNAME);
    p->INDEX_TBSPACE = row.text(TAB_INDEX_TBSPACE);
    p->LONG_TBSPACE = row.textOrNull(TAB_LONG_TBSPACE);
    p->DEFINER = row.text(TAB_DEFINER);
    p->PMAP_ID = row.s16(TAB_PMAP_ID);
    if (ploader->pcharDbName != nullptr && (p->DBNAME = ocharClone(ploader->pcharDbName)) == nullptr)
        row.boNoMemory = true;
    if ((*prc = row.result("SYSTABLES")) != 0) {
        osysibmDestroy(p);
        return nullptr;
    }
    if (ploader->pbkHandle != nullptr)
        std::atomic_ref<int32_t>(ploader->pbkHandle->iCatalogColumnsExpected).fetch_add(p->COLCOUNT);
    return p;
}

SYSCOLUMNS* _sysibmCreateSysColumnsFromRecord(sysibmLoader* ploader, const uint8_t* pRecord, uint32_t* prc)
{
    *prc = 0;
    _bkcatRow row(ploader, pRecord);
    const uint8_t *pTbName = nullptr, *pTbCreator = nullptr;
    size_t ulTbName = 0, ulTbCreator = 0;
    row.varying(COL_TBNAME, &pTbName, &ulTbName);
    row.varying(COL_TBCREATOR, &pTbCreator, &ulTbCreator);
    if ((*prc = row.result("SYSCOLUMNS")) != 0)
        return nullptr;
    if (ploader->pstackTables != nullptr &&
        _findPair(ploader->pstackTables, pTbName, ulTbName, pTbCreator, ulTbCreator) < 0)
        return nullptr;

    auto* p = _newRecord<SYSCOLUMNS>(OSYSIBM_OBID_SYSCOLUMNS, kFlagColumn);
    if (p == nullptr) {
        *prc = orcNoMemory(VRKBKCAT_RC_MEMORY, "LOADING THE CATALOG");
        return nullptr;
    }
    p->NAME = row.text(COL_NAME);
    p->TBNAME = row.make(pTbName, ulTbName, row.usCcsid);
    p->TBCREATOR = row.make(pTbCreator, ulTbCreator, row.usCcsid);
    p->COLTYPE = row.bytes(COL_COLTYPE, 8, row.usCcsid);
    p->NULLS = row.ch(COL_NULLS);
    p->CODEPAGE = row.s16(COL_CODEPAGE);
    p->DBCSCODEPG = row.s16(COL_DBCSCODEPG);
    p->LENGTH = row.s16(COL_LENGTH);
    p->SCALE = row.s16(COL_SCALE);
    p->COLNO = row.s16(COL_COLNO);
    p->LENGTH2 = row.s32(COL_LENGTH2);
    p->LOGGED = row.ch(COL_LOGGED);
    p->COMPACT = row.ch(COL_COMPACT);
    p->COMPOSITE_CODEPAGE = row.s16(COL_COMPOSITE_CODEPAGE);
    const uint8_t* pDefault = nullptr;
    size_t ulDefault = 0;
    bool boDefault = row.nullByte(COL_DEFAULT) == 0 && row.varying(COL_DEFAULT, &pDefault, &ulDefault);
    if ((*prc = row.result("SYSCOLUMNS")) != 0) {
        osysibmDestroy(p);
        return nullptr;
    }
    p->TYPEID = osysibmGetId(p->COLTYPE);
    // A column of a type this system lacks never reaches the SELECT language:
    // its table then lacks a column.
    if (p->TYPEID == 0) {
        ocharMakeC(p->COLTYPE);
        omsgsFMTEDO(vrku184e, ocharGetBuffer(p->COLTYPE));
        osysibmDestroy(p);
        return nullptr;
    }
    // A distinct type's source comes from SYSDATATYPES once all columns are
    // in; its default is read as the source type's then, from the text kept
    // whole (an image has no packed descriptor to give a long default).
    if (p->TYPEID == OSYSIBM_DISTINCT) {
        p->TYPENAME = row.textOrNull(COL_TYPENAME);
        p->TYPESCHEMA = row.textOrNull(COL_TYPESCHEMA);
        if (boDefault)
            p->DEFAULTTEXT = row.make(pDefault, ulDefault, 1208);
        if ((*prc = row.result("SYSCOLUMNS")) != 0) {
            osysibmDestroy(p);
            return nullptr;
        }
        if (ploader->pbkHandle != nullptr)
            std::atomic_ref<int32_t>(ploader->pbkHandle->iCatalogColumnsLoaded).fetch_add(1);
        return p;
    }
    // A catalog NULL gives what it gives the live catalog's loader: the
    // type's implicit default for a NOT NULL column, so that the files'
    // column descriptions are the same whichever catalog they come from.
    {
        bool boNoMemory = false;
        p->DEFAULTVALUE = sqlcatGetDefaultValue(p->TYPEID, boDefault ? static_cast<int32_t>(ulDefault) : -1, &p->NULLS,
                                                reinterpret_cast<const char*>(pDefault), p->LENGTH, p->SCALE,
                                                static_cast<uint16_t>(p->CODEPAGE),
                                                static_cast<uint16_t>(p->DBCSCODEPG), &boNoMemory);
        // The text itself too: an IXF file describes each column's default.
        if (boDefault && ulDefault > 0 && ulDefault <= 254) {
            p->DEFAULTTEXT = ocharCreateFromFixed(pDefault, static_cast<int>(ulDefault), 1208);
            boNoMemory |= p->DEFAULTTEXT == nullptr;
        }
        if (boNoMemory) {
            omsgsFMTEDO(vrk0666f, "NO MORE MEMORY WHILE LOADING THE CATALOG");
            osysibmDestroy(p);
            *prc = VRKBKCAT_RC_MEMORY;
            return nullptr;
        }
    }
    if (ploader->pbkHandle != nullptr)
        std::atomic_ref<int32_t>(ploader->pbkHandle->iCatalogColumnsLoaded).fetch_add(1);
    return p;
}

SYSTABLESPACE* _sysibmCreateSysTablespaceFromRecord(sysibmLoader* ploader, const uint8_t* pRecord, uint32_t* prc)
{
    *prc = 0;
    _bkcatRow row(ploader, pRecord);
    ochar* pcharName = row.text(TBS_NAME);
    int32_t iId = row.s32(TBS_ID);
    if ((*prc = row.result("SYSTABLESPACES")) != 0) {
        ocharDestroy(pcharName);
        return nullptr;
    }
    if (ostack* pstackPairs = ploader->pstackTbs) {
        bool boSelected = false;
        for (uint32_t ul = 1; ul < ostackGetCount(pstackPairs) && !boSelected; ul += 2)
            boSelected = _sameName(pcharName, static_cast<const ochar*>(ostackGetAt(pstackPairs, ul)));
        if (!boSelected) {
            ocharDestroy(pcharName);
            return nullptr;
        }
        if (ploader->pstackTID == nullptr)
            ploader->pstackTID = ostackCreate(std::max<uint32_t>(ostackGetCount(pstackPairs), 1));
        if (ploader->pstackTID == nullptr) {
            ocharDestroy(pcharName);
            *prc = orcNoMemory(VRKBKCAT_RC_MEMORY, "LOADING THE CATALOG");
            return nullptr;
        }
        if (!ostackPushInt(ploader->pstackTID, iId)) {
            ocharDestroy(pcharName);
            *prc = orcNoMemory(VRKBKCAT_RC_MEMORY, "LOADING THE CATALOG");
            return nullptr;
        }
    }
    auto* p = _newRecord<SYSTABLESPACE>(OSYSIBM_OBID_SYSTABLESPACE, kFlagTablespace);
    if (p == nullptr) {
        ocharDestroy(pcharName);
        *prc = orcNoMemory(VRKBKCAT_RC_MEMORY, "LOADING THE CATALOG");
        return nullptr;
    }
    p->NAME = pcharName;
    p->CREATOR = row.text(TBS_CREATOR);
    p->OBID = static_cast<int16_t>(iId);
    p->TBSPACETYPE = row.ch(TBS_TYPE);
    p->DATATYPE = row.ch(TBS_DATATYPE);
    p->EXTENTSIZE = row.s32(TBS_EXTENTSIZE);
    p->PREFETCHSIZE = row.s32(TBS_PREFETCHSIZE);
    p->NGNAME = row.text(TBS_NGNAME);
    p->BUFFERPOOLID = row.s32(TBS_BUFFERPOOLID);
    p->PAGESIZE = row.s32(TBS_PAGESIZE);
    p->DROP_RECOVERY = row.ch(TBS_DROP_RECOVERY);
    if (ploader->pcharDbName != nullptr && (p->DBNAME = ocharClone(ploader->pcharDbName)) == nullptr)
        row.boNoMemory = true;
    if ((*prc = row.result("SYSTABLESPACES")) != 0) {
        osysibmDestroy(p);
        return nullptr;
    }
    return p;
}

Sysdatatypes* _sysibmCreateSysDatatypeFromRecord(sysibmLoader* ploader, const uint8_t* pRecord, uint32_t* prc)
{
    *prc = 0;
    ostack* pstackPairs = ploader->pstackTables;
    if (pstackPairs != nullptr && _allPairsFound(pstackPairs)) {
        *prc = VRKBKCAT_RC_ALL_FOUND;
        return nullptr;
    }
    _bkcatRow row(ploader, pRecord);
    const uint8_t *pName = nullptr, *pSchema = nullptr;
    size_t ulName = 0, ulSchema = 0;
    row.varying(DT_NAME, &pName, &ulName);
    row.varying(DT_SCHEMA, &pSchema, &ulSchema);
    char cMetatype = row.ch(DT_METATYPE);
    if ((*prc = row.result("SYSDATATYPES")) != 0)
        return nullptr;
    // Only distinct types ('T') have a source a column's values can take.
    if (cMetatype != 'T')
        return nullptr;
    if (pstackPairs != nullptr) {
        int iPair = _findPair(pstackPairs, pName, ulName, pSchema, ulSchema);
        if (iPair < 0)
            return nullptr;
        for (uint32_t ul : {uint32_t(iPair), uint32_t(iPair) + 1}) {
            ocharDestroy(static_cast<ochar*>(ostackGetAt(pstackPairs, ul)));
            ostackSetAt(pstackPairs, ul, nullptr);
        }
    }
    auto* p = _newRecord<Sysdatatypes>(OSYSIBM_OBID_SYSDATATYPES, 0);
    if (p == nullptr) {
        *prc = orcNoMemory(VRKBKCAT_RC_MEMORY, "LOADING THE CATALOG");
        return nullptr;
    }
    p->NAME = row.make(pName, ulName, row.usCcsid);
    p->SCHEMA = row.make(pSchema, ulSchema, row.usCcsid);
    p->SOURCESCHEMA = row.textOrNull(DT_SOURCESCHEMA);
    p->SOURCETYPE = row.textOrNull(DT_SOURCETYPE);
    p->METATYPE = cMetatype;
    p->DATATYPEID = row.s16(DT_TYPEID);
    p->LENGTH = row.s32(DT_LENGTH);
    p->SCALE = row.s16(DT_SCALE);
    if ((*prc = row.result("SYSDATATYPES")) != 0) {
        osysibmDestroy(p);
        return nullptr;
    }
    // Every asked type is in: the reader may stop.
    if (pstackPairs != nullptr && ploader->pbkHandle != nullptr && _allPairsFound(pstackPairs))
        std::atomic_ref<uint32_t>(ploader->pbkHandle->ulFlags).fetch_or(VRKBK_F_CATALOG_TABLES_FOUND);
    return p;
}

uint32_t _sysibmMergeTableColumn(ochaine* pchaineTables, ochaine* pchaineColumns)
{
    uint32_t ulRc = 0;
    SYSTABLES* ptableLast = nullptr;
    auto matches = [](const SYSTABLES* ptable, const SYSCOLUMNS* pcol) {
        return _sameName(ptable->NAME, pcol->TBNAME) && _sameName(ptable->CREATOR, pcol->TBCREATOR);
    };
    for (void* pitem = pchaineColumns->pitemTop; pitem != nullptr;) {
        auto* pcol = static_cast<SYSCOLUMNS*>(pitem);
        pitem = pcol->header.ItemNext;
        // The columns of a table follow one another: its table is tried first.
        if (ptableLast == nullptr || !matches(ptableLast, pcol)) {
            ptableLast = nullptr;
            for (void* pt = pchaineTables->pitemTop; pt != nullptr; pt = static_cast<osysibmHeader*>(pt)->ItemNext)
                if (matches(static_cast<SYSTABLES*>(pt), pcol)) {
                    ptableLast = static_cast<SYSTABLES*>(pt);
                    break;
                }
        }
        if (ptableLast == nullptr)
            continue;
        if (ptableLast->COLUMNS_CHILD == nullptr &&
            (ptableLast->COLUMNS_CHILD = osysibmCreateChaine(OSYSIBM_OBID_SYSCOLUMNS)) == nullptr) {
            // A table without its columns would be read with a wrong layout.
            if (ulRc == 0)
                ulRc = orcNoMemory(VRKBKCAT_RC_MEMORY, "LOADING THE CATALOG");
            continue;
        }
        ochaineRemoveItem(pchaineColumns, pcol);
        ochaineAppend(ptableLast->COLUMNS_CHILD, pcol);
        pcol->header.pOwner = ptableLast;
    }
    for (void* pt = pchaineTables->pitemTop; pt != nullptr; pt = static_cast<osysibmHeader*>(pt)->ItemNext)
        // Columns out of COLNO order would decode the rows into the wrong columns.
        if (ochaine* pchaine = static_cast<SYSTABLES*>(pt)->COLUMNS_CHILD;
            pchaine != nullptr && ochaineSort(pchaine, osysibmSortSyscolumns) != 0 && ulRc == 0)
            ulRc = orcNoMemory(VRKBKCAT_RC_MEMORY, "LOADING THE CATALOG");
    return ulRc;
}
