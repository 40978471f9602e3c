// Catalog collection and request expansion: every SELECT learns its table's
// catalog record, from the live database or from a backup image's catalog;
// UNLOAD DATABASE and UNLOAD TABLESPACE blocks become UNLOADs of generated
// SELECTs; a backup UNLOAD with more SELECTs than MAXSELECTS is split. Names
// from the catalog enter generated SELECT texts only as delimited identifiers
// and generated file names only as safe pieces.
#include "vrkctrl_int.h"

#include "oassert.h"
#include "ofail.h"
#include "obf.h"
#include "ochaine.h"
#include "ochar.h"
#include "ochar_sql.h"
#include "ocnvft.h"
#include "olist.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "osysibm.h"
#include "ostack.h"
#include "vrk3config.h"
#include "vrk3db2util.h"
#include "vrk3sqlcat.h"
#include "vrk3stats.h"
#include "vrk3sysibm.h"
#include "vrk3udb.h"
#include "vrkatom.h"
#include "vrkcol.h"
#include "vrkdyacc.h"
#include "vrktask.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

OMSGS_MODULE("$CTRLU", "$CTRLUD");

namespace {

// Copies of two names pushed together, or neither: the catalog load of a
// backup takes them in pairs, and a missing one would name another object.
bool _ctrlPushPair(ostack* pstack, const ochar* pcharFirst, const ochar* pcharSecond)
{
    ochar* pcharA = ocharClone(pcharFirst);
    ochar* pcharB = pcharA != nullptr ? ocharClone(pcharSecond) : nullptr;
    if (pcharB == nullptr) {
        ocharDestroy(pcharA);
        return false;
    }
    if (!ostackPushPair(pstack, pcharA, pcharB)) {
        ocharDestroy(pcharA);
        ocharDestroy(pcharB);
        return false;
    }
    return true;
}

// Mark of a select list written as a star: the EBCDIC letters STA.
constexpr uint32_t CTRL_TABLES_ROOM = 100;
constexpr uint32_t CTRL_TABLESPACES_ROOM = 10;
constexpr int16_t CTRL_DATATYPE_LONG = 'L';

const char* _cstr(const std::string& str)
{
    return str.c_str();
}

// The names asked of a backup's catalog and the union of the partitions read:
// the strings pushed are the caller's, released on every way out of the
// collection, a std::bad_alloc thrown through it included.
struct _ctrlBackupNames
{
    ostack* pstackTables = nullptr;
    ostack* pstackTablespaces = nullptr;
    obf* pbfUnion = nullptr;
    _ctrlBackupNames() = default;
    _ctrlBackupNames(const _ctrlBackupNames&) = delete;
    _ctrlBackupNames& operator=(const _ctrlBackupNames&) = delete;
    ~_ctrlBackupNames()
    {
        for (ostack* pstack : {pstackTables, pstackTablespaces}) {
            if (pstack == nullptr)
                continue;
            while (!ostackIsEmpty(pstack))
                ocharDestroy(static_cast<ochar*>(ostackPull(pstack)));
            ostackDestroy(pstack);
        }
        ctrlFreeBf(pbfUnion);
    }
};

// The user and password of the connection; none for an absent one.
struct _ctrlCredentials
{
    const ochar* pcharUser;
    const ochar* pcharPassword;
    std::string strUser, strPassword;
    explicit _ctrlCredentials(vrktask* ptask)
    {
        vrkatom* patom = vrktaskInheritedAtom(ptask, TOKEN_USERNAME);
        pcharUser = patom != nullptr ? patom->value.pchar : nullptr;
        patom = vrktaskInheritedAtom(ptask, TOKEN_PASS);
        pcharPassword = patom != nullptr ? patom->value.pchar : nullptr;
        strUser = ctrlText(pcharUser);
        strPassword = ctrlText(pcharPassword);
    }
    const char* user() const { return pcharUser != nullptr ? strUser.c_str() : nullptr; }
    const char* password() const { return pcharPassword != nullptr ? strPassword.c_str() : nullptr; }
};

std::string _stripped(const ochar* pchar)
{
    std::string str = ctrlText(pchar);
    while (!str.empty() && str.back() == ' ')
        str.pop_back();
    return str;
}

// A copy of the task named otherwise, with its atoms and without sub-tasks.
vrktask* _ctrlCopyAs(vrktask* ptask, int iSlot)
{
    vrktask* pcopy = vrktaskClone(ptask, 0);
    if (pcopy != nullptr)
        pcopy->pname = vrktaskTokenName(iSlot);
    return pcopy;
}

// Appends the bytes to every name of a LOBFILE list.
// A name left without its suffix would be the file of another table too.
[[nodiscard]] uint32_t _ctrlExtendLobFiles(vrktask* ptask, const std::string& strSuffix)
{
    vrkatom* patom = vrktaskOwnAtom(ptask, TOKEN_LOBFILE);
    if (patom == nullptr || patom->ulAtomType != AT_OLIST || patom->value.plist == nullptr)
        return 0;
    for (auto* pref = static_cast<olistRefItem*>(patom->value.plist->pitemTop); pref != nullptr; pref = pref->next)
        if (pref->pRef != nullptr &&
            ocharAppendFixedS(static_cast<ochar*>(pref->pRef), strSuffix.data(), static_cast<int>(strSuffix.size())))
            return orcNoMemory(DB2UTIL_RC_MEMORY, "NAMING A LOB FILE");
    return 0;
}

// Appends the bytes to every file name of the task's own OUTPUT list.
[[nodiscard]] uint32_t _ctrlExtendOutput(vrktask* ptask, const std::string& strSuffix)
{
    vrkatom* patom = vrktaskOwnAtom(ptask, TOKEN_OUTPUT);
    if (patom == nullptr || patom->ulAtomType != AT_OLIST || patom->value.plist == nullptr)
        return 0;
    for (auto* pfile = static_cast<udbOutFile*>(patom->value.plist->pitemTop); pfile != nullptr; pfile = pfile->next)
        if (pfile->pcharFileName != nullptr &&
            ocharAppendFixedS(pfile->pcharFileName, strSuffix.data(), static_cast<int>(strSuffix.size())) != 0)
            return orcNoMemory(DB2UTIL_RC_MEMORY, "NAMING AN OUTPUT FILE");
    return 0;
}

int32_t _ctrlCount(const ochaine* pchaine)
{
    return pchaine != nullptr ? pchaine->iItemCount : 0;
}

// A table whose columns did not all load cannot be described.
bool _ctrlDescribed(const SYSTABLES* ptable)
{
    return ptable->COLCOUNT == _ctrlCount(ptable->COLUMNS_CHILD);
}

// An expansion whose every table was named and left out gives its UNLOAD
// nothing to run: the UNLOAD goes, the request's other UNLOADs still run,
// and the run ends with the code. Gives the step's code from then on.
[[nodiscard]] uint32_t _ctrlDropLeftOut(vrkcontrol* pcontrol, vrktask* ptaskUnload, uint32_t ulRc)
{
    if (ulRc != VRKCONTROL_RC_UNREAD_COLUMN && ulRc != VRKCONTROL_RC_COLUMN_COUNT)
        return ulRc;
    pcontrol->ulRcLeftOut = orcHigher(pcontrol->ulRcLeftOut, ulRc);
    ochaineRemoveItem(vrktaskGetSubTasks(ptaskUnload->ptaskOwner), ptaskUnload);
    ptaskUnload->next = ptaskUnload->prev = nullptr;
    vrktaskDestroy(ptaskUnload);
    return 0;
}

// True when at least one table of the chain can be described.
bool _ctrlAnyDescribed(const ochaine* pchaineTables)
{
    for (void* p = pchaineTables != nullptr ? pchaineTables->pitemTop : nullptr; p != nullptr;
         p = static_cast<osysibmHeader*>(p)->ItemNext)
        if (_ctrlDescribed(static_cast<const SYSTABLES*>(p)))
            return true;
    return false;
}

// The own atom of the task, or the inherited SQLID copied as its TBQUALIFIER.
const ochar* _ctrlQualifier(vrktask* ptaskSelect)
{
    if (vrkatom* patom = vrktaskOwnAtom(ptaskSelect, TOKEN_TBQUALIFIER))
        return patom->value.pchar;
    vrkatom* patomSqlid = vrktaskInheritedAtom(ptaskSelect, TOKEN_SQLID);
    OASSERT(patomSqlid != NULL);
    ochar* pchar = ocharClone(patomSqlid->value.pchar);
    vrkatom* patom =
        pchar != nullptr ? vrkatomCreateChar(vrktaskTokenName(TOKEN_TBQUALIFIER), pchar, nullptr, nullptr) : nullptr;
    if (patom == nullptr) {
        ocharDestroy(pchar);
        return nullptr;
    }
    if (!ctrlAdd(ptaskSelect, patom))
        return nullptr;
    return patom->value.pchar;
}

bool _ctrlAddSysTable(vrktask* ptaskSelect, SYSTABLES* ptable)
{
    return ctrlReplace(ptaskSelect, vrkatomCreate(vrktaskTokenName(TOKEN_SYSTABLE), AT_OSYSIBM, VRKATOM_F_NOT_OWNED,
                                                  reinterpret_cast<uintptr_t>(ptable), nullptr, nullptr));
}

} // namespace

uint16_t _vrkcontrolUdbGetDbCcsid(vrktask* ptask)
{
    const unsigned char* puc = db2utilGetDBCfgItem(ptask, DB2UTIL_CFG_CODEPAGE);
    uint16_t usDbCcsid = 0;
    if (puc != nullptr)
        std::memcpy(&usDbCcsid, puc, sizeof usDbCcsid);
    OASSERT("CCSID = 0" && usDbCcsid != 0);
    return ocnvftSubstInternal(usDbCcsid);
}

namespace {

// What the collection carries from one block of the request to the next.
// With a BACKUPCAT task the catalog comes from a backup image: the first pass
// only gathers the names to ask of it, and a second pass hands each SELECT
// its table once the image's catalog is loaded. Without one each SELECT's
// table is read from the live database as its block is met.
struct _ctrlCollect
{
    vrkcontrol* pcontrol;
    vrktask* ptaskGlobal;
    vrktask* ptaskCat;
    _ctrlCredentials cred;
    std::string strInstance;
    // The database of the last block met: the backup pass names it.
    std::string strDatabase;
    int iUnload = 0;
    bool boWholeDatabase = false;
    _ctrlBackupNames names;
    // SELECTs that name no table (their text was refused while parsed): the
    // catalog has nothing for them, from a backup as from the database.
    std::vector<const vrktask*> vpUnnamed;

    _ctrlCollect(vrkcontrol* pcontrolIn, vrktask* ptaskGlobalIn)
        : pcontrol(pcontrolIn), ptaskGlobal(ptaskGlobalIn), ptaskCat(ctrlFindSubTask(ptaskGlobalIn, TOKEN_BACKUPCAT)),
          cred(ptaskGlobalIn), strInstance(ctrlAtomText(vrktaskInheritedAtom(ptaskGlobalIn, TOKEN_INSTANCE_NAME)))
    {}
    bool backup() const { return ptaskCat != nullptr; }
};

// A SELECT whose text named no table gets the names "Unload n" and "Select m"
// that its messages show, and is left out of the catalog's look-ups.
[[nodiscard]] uint32_t _ctrlNameUnnamed(_ctrlCollect& collect, vrktask* ptaskSelect, int iSelect)
{
    char acName[32];
    bool boNamed = true;
    if (vrktaskOwnAtom(ptaskSelect, TOKEN_TBQUALIFIER) == nullptr) {
        std::snprintf(acName, sizeof acName, "Unload %d", collect.iUnload);
        boNamed = ctrlAddText(ptaskSelect, TOKEN_TBQUALIFIER, acName, gconfig.gccsidMixed);
    }
    std::snprintf(acName, sizeof acName, "Select %d", iSelect);
    uint32_t ulRc = 0;
    if (!boNamed || !ctrlAddText(ptaskSelect, TOKEN_TBNAME, acName, gconfig.gccsidMixed))
        ulRc = orcNoMemory(DB2UTIL_RC_MEMORY, "COLLECTING THE CATALOG");
    collect.vpUnnamed.push_back(ptaskSelect);
    return ulRc;
}

// ---------------------------------------------------------------------------
// The live catalog.

// The database's code page and the connection, made once for the request.
[[nodiscard]] uint32_t _ctrlLiveConnect(_ctrlCollect& collect, vrktask* ptask)
{
    if (gpcnvft != nullptr && gpcnvft->ccsidDbMixed == 0)
        ocnvftSetDB(nullptr, _vrkcontrolUdbGetDbCcsid(ptask));
    if (ghdbc != 0)
        return 0;
    return db2utilConnect(collect.strDatabase.c_str(), collect.cred.user(), collect.cred.password(), DB2UTIL_ANY_NODE,
                          0, &ghenv, &ghdbc);
}

// The SELECT's table read from the database, kept by the step and carried by
// the SELECT with the partitions of its tablespaces. *pboElsewhere turns true
// for a table outside the block's tablespace.
[[nodiscard]] uint32_t _ctrlLiveTable(_ctrlCollect& collect, vrktask* ptaskUnload, vrktask* ptaskSelect,
                                      const ochar* pcharQualifier, const vrkatom* patomName,
                                      const vrkatom* patomBlockTs, bool* pboElsewhere)
{
    uint32_t ulTable = 0;
    SYSTABLES* ptable = sqlcatGetTable(pcharQualifier, patomName->value.pchar, ghdbc, &ulTable);
    if (ptable == nullptr) {
        vrktaskSetUnsupportedSelect(ptaskSelect, 1);
        // A table whose catalog rows failed to load is no unknown table: the
        // failing step has said why.
        if (ulTable != 0 && ulTable != SQLCAT_RC_TABLE_NOT_FOUND)
            return ulTable;
        uint32_t ulRc =
            orcFail(SQLCAT_RC_TABLE_NOT_FOUND, vrku331e, _cstr(ctrlText(pcharQualifier)),
                    _cstr(ctrlAtomText(patomName)), collect.strDatabase.c_str(), collect.strInstance.c_str());
        // A name in the wrong case or without its schema is the usual cause:
        // the tables it could have meant are named.
        char acAlike[400];
        if (sqlcatTablesNamedAlike(patomName->value.pchar, ghdbc, acAlike, sizeof acAlike)) {
            char acHint[600];
            std::snprintf(acHint, sizeof acHint,
                          "THE DATABASE HOLDS %s: A NAME WRITTEN BARE IS FOLDED TO UPPER CASE, ONE IN DOUBLE QUOTES "
                          "KEEPS ITS CASE, AND ONE WITHOUT SCHEMA IS LOOKED FOR IN THE SCHEMA OF THE USER",
                          acAlike);
            omsgsFMTEDO(vrk0000i, acHint);
        }
        return ulRc;
    }
    if (!ctrlKeepTable(collect.pcontrol, ptable) || !_ctrlAddSysTable(ptaskSelect, ptable))
        return orcNoMemory(DB2UTIL_RC_MEMORY, "COLLECTING THE CATALOG");
    if (patomBlockTs != nullptr && !ctrlSameName(ptable->TSNAME, patomBlockTs->value.pchar))
        *pboElsewhere = true;
    return _vrkcontrolUdbGetTbsParts(ptaskUnload, ptable);
}

// A SELECT of a table outside the block's tablespace goes through DB2; the
// tablespace must exist all the same, else the name is a mistake: VRKU019E
// names the tablespace the catalog lacks.
[[nodiscard]] uint32_t _ctrlLiveBlockTablespace(_ctrlCollect& collect, vrktask* ptaskUnload, const vrkatom* patomDb,
                                                const vrkatom* patomBlockTs)
{
    _ctrlCredentials credBlock(ptaskUnload);
    uint32_t ulRc = 0;
    ochaine* pchaineTs = sysibmGetTablespace(patomDb->value.pchar, patomBlockTs->value.pchar, credBlock.pcharUser,
                                             credBlock.pcharPassword, nullptr, &ulRc);
    if (pchaineTs != nullptr && !ctrlKeepCatalog(collect.pcontrol, pchaineTs))
        return orcNoMemory(DB2UTIL_RC_MEMORY, "COLLECTING THE CATALOG");
    return ulRc;
}

// UNLOAD DATABASE: its tablespaces become UNLOADs of their own in its place.
[[nodiscard]] uint32_t _ctrlLiveDatabase(_ctrlCollect& collect, vrktask* ptaskDatabase)
{
    ochaineRemoveItem(vrktaskGetSubTasks(collect.ptaskGlobal), ptaskDatabase);
    ptaskDatabase->next = ptaskDatabase->prev = nullptr;
    uint32_t ulRc = _vrkcontrolUdbCreateUnloadTSFromDB(collect.pcontrol, collect.ptaskGlobal, ptaskDatabase);
    vrktaskDestroy(ptaskDatabase);
    return ulRc;
}

// ---------------------------------------------------------------------------
// A backup image's catalog.

[[nodiscard]] uint32_t _ctrlBackupStart(_ctrlCollect& collect)
{
    collect.names.pstackTables = ostackCreate(CTRL_TABLES_ROOM);
    collect.names.pstackTablespaces = ostackCreate(CTRL_TABLESPACES_ROOM);
    if (collect.names.pstackTables == nullptr || collect.names.pstackTablespaces == nullptr)
        return orcNoMemory(DB2UTIL_RC_MEMORY, "READING THE CATALOG OF A BACKUP");
    return 0;
}

// A block that names no partition list reads the partitions of its PART
// clause, which must name some: the union of them all is the list the
// image's catalog is read for.
[[nodiscard]] uint32_t _ctrlBackupPartitions(_ctrlCollect& collect, vrktask* ptask)
{
    if (vrktaskInheritedAtom(ptask, TOKEN_NODES_NB) != nullptr)
        return 0;
    vrkatom* patomPart = vrktaskInheritedAtom(ptask, TOKEN_PART);
    obf* pbfPart = patomPart != nullptr ? patomPart->value.pbf : nullptr;
    if (pbfPart == nullptr || obfIsEmpty(pbfPart)) {
        omsgsFMTEDO(vrku451e);
        return orcFail(VRKCONTROL_RC_FULL_BACKUP, vrku500i, collect.iUnload);
    }
    obf*& pbfUnion = collect.names.pbfUnion;
    // A set that memory kept from being copied would leave partitions out of
    // the image's catalog without a word.
    if (pbfUnion == nullptr) {
        pbfUnion = obfClone(pbfPart);
        return pbfUnion != nullptr ? 0 : orcNoMemory(DB2UTIL_RC_MEMORY, "COLLECTING THE CATALOG");
    }
    if (obfGetSize(pbfPart) > obfGetSize(pbfUnion))
        obfResize(pbfUnion, obfGetSize(pbfPart));
    obf* pbfCopy = obfClone(pbfPart);
    if (pbfCopy == nullptr)
        return orcNoMemory(DB2UTIL_RC_MEMORY, "COLLECTING THE CATALOG");
    obfResize(pbfCopy, obfGetSize(pbfUnion));
    obfOr(pbfUnion, pbfCopy, pbfUnion);
    ctrlFreeBf(pbfCopy);
    return 0;
}

// The partition list of the union of the PART clauses, for a request that
// names none.
[[nodiscard]] uint32_t _ctrlBackupNodes(_ctrlCollect& collect)
{
    if (vrktaskInheritedAtom(collect.ptaskGlobal, TOKEN_NODES_NB) != nullptr || collect.names.pbfUnion == nullptr)
        return 0;
    int iNodes = 0;
    db2utilNodeEntry* pentries = db2utilGetNodesFromPart(collect.names.pbfUnion, &iNodes);
    if (pentries == nullptr)
        return orcNoMemory(DB2UTIL_RC_MEMORY, "COLLECTING THE CATALOG");
    vrkatom* patomNodes = vrkatomCreate(vrktaskTokenName(TOKEN_NODES), AT_BLOCK, 0,
                                        reinterpret_cast<uintptr_t>(pentries), nullptr, nullptr);
    if (patomNodes == nullptr)
        std::free(pentries);
    bool boNodes = ctrlAddInteger(collect.ptaskGlobal, TOKEN_NODES_NB, iNodes);
    if (boNodes)
        boNodes = ctrlAdd(collect.ptaskGlobal, patomNodes);
    else if (patomNodes != nullptr)
        vrkatomDestroy(patomNodes);
    if (!boNodes)
        return orcNoMemory(DB2UTIL_RC_MEMORY, "COLLECTING THE CATALOG");
    return 0;
}

// The image's catalog of the names gathered, held by the BACKUPCAT task.
[[nodiscard]] uint32_t _ctrlBackupLoadCatalog(_ctrlCollect& collect, ochaine** ppchaineCatalog)
{
    OMSGS_TRACE("Start getting catalog info from backup\n");
    uint32_t ulRc = _ctrlBackupNodes(collect);
    if (ulRc != 0)
        return ulRc;
    ochaine* pchaineCatalog = nullptr;
    statsTimeTrace("Before sysibmLoadBackupCatalog");
    if (collect.pcontrol->pservices->procLoadBackupCatalog == nullptr)
        ulRc = ctrlNotAvailable("the catalog of a backup image");
    else
        pchaineCatalog = collect.pcontrol->pservices->procLoadBackupCatalog(
            collect.ptaskGlobal, collect.ptaskCat, collect.names.pstackTables, collect.names.pstackTablespaces,
            collect.boWholeDatabase, &ulRc);
    statsTimeTrace("After sysibmLoadBackupCatalog");
    if (ulRc != 0)
        return ulRc;
    if (pchaineCatalog == nullptr)
        return VRKCONTROL_RC_NO_SERVICE;
    vrkatom* patomCatalog = vrkatomCreate(vrktaskTokenName(TOKEN_CATALOG), AT_OCHAINE, 0,
                                          reinterpret_cast<uintptr_t>(pchaineCatalog), nullptr, nullptr);
    // Once in an atom, the catalog is the atom's: a failed add has destroyed both.
    if (patomCatalog == nullptr)
        ochaineDestroy(pchaineCatalog);
    if (patomCatalog == nullptr || !ctrlReplace(collect.ptaskCat, patomCatalog))
        return orcNoMemory(DB2UTIL_RC_MEMORY, "COLLECTING THE CATALOG");
    *ppchaineCatalog = pchaineCatalog;
    return 0;
}

// A catalog name without the blanks that pad it.
std::string _ctrlTrimmed(const ochar* pchar)
{
    std::string str = ctrlText(pchar);
    str.erase(str.find_last_not_of(' ') + 1);
    return str;
}

// After VRKU331E: a name in double quotes keeps its case, so the image is
// asked again for the name folded as a bare one is, and a table it holds so
// is named. Only a hint: its own failure leaves the run's code as it is.
void _ctrlBackupNamedAlike(_ctrlCollect& collect, const ochar* pcharQualifier, const ochar* pcharName)
{
    if (collect.pcontrol->pservices->procLoadBackupCatalog == nullptr || pcharQualifier == nullptr ||
        pcharName == nullptr)
        return;
    _ctrlBackupNames folded;
    folded.pstackTables = ostackCreate(2);
    if (folded.pstackTables == nullptr || !_ctrlPushPair(folded.pstackTables, pcharName, pcharQualifier))
        return;
    bool boFolded = false;
    for (uint32_t ul = 0; ul < 2; ul++) {
        auto* pchar = static_cast<ochar*>(ostackGetAt(folded.pstackTables, ul));
        std::string strBefore = ctrlText(pchar);
        memupr(ocharGetBuffer(pchar), pchar->iSizeUsed);
        boFolded = boFolded || ctrlText(pchar) != strBefore;
    }
    if (!boFolded)
        return;
    uint32_t ulRc = 0;
    ochaine* pchaine = collect.pcontrol->pservices->procLoadBackupCatalog(collect.ptaskGlobal, collect.ptaskCat,
                                                                          folded.pstackTables, nullptr, 0, &ulRc);
    if (pchaine == nullptr)
        return;
    if (ulRc == 0 && pchaine->pitemTop != nullptr) {
        const auto* ptable = static_cast<const SYSTABLES*>(pchaine->pitemTop);
        std::string strHint = "THE IMAGE HOLDS " + _ctrlTrimmed(ptable->CREATOR) + "." + _ctrlTrimmed(ptable->NAME) +
                              ": A NAME WRITTEN BARE IS FOLDED TO UPPER CASE, ONE IN DOUBLE QUOTES KEEPS ITS CASE";
        omsgsFMTEDO(vrk0000i, strHint.c_str());
    }
    ochaineDestroy(pchaine);
}

// Each SELECT of the UNLOAD gets its table of the image's catalog; an UNLOAD
// of a tablespace without SELECTs becomes the SELECTs of its tables.
[[nodiscard]] uint32_t _ctrlBackupUnload(_ctrlCollect& collect, vrktask* ptaskUnload, ochaine* pchaineCatalog)
{
    bool boSelect = false;
    for (vrktask* ps = static_cast<vrktask*>(vrktaskGetSubTasks(ptaskUnload)->pitemTop); ps != nullptr; ps = ps->next) {
        if (!ctrlIsNamed(ps, TOKEN_SELECT))
            continue;
        boSelect = true;
        if (std::find(collect.vpUnnamed.begin(), collect.vpUnnamed.end(), ps) != collect.vpUnnamed.end())
            continue;
        vrkatom* patomQ = vrktaskOwnAtom(ps, TOKEN_TBQUALIFIER);
        vrkatom* patomN = vrktaskOwnAtom(ps, TOKEN_TBNAME);
        uint32_t ulRc = 0;
        SYSTABLES* ptable = _vrkcontrolUdbSearchSysTable(collect.pcontrol, pchaineCatalog, patomQ->value.pchar,
                                                         patomN->value.pchar, &ulRc);
        if (ptable == nullptr) {
            ulRc = orcFail(ulRc, vrku331e, _cstr(ctrlAtomText(patomQ)), _cstr(ctrlAtomText(patomN)),
                           collect.strDatabase.c_str(), collect.strInstance.c_str());
            _ctrlBackupNamedAlike(collect, patomQ->value.pchar, patomN->value.pchar);
            return ulRc;
        }
        if (!_ctrlAddSysTable(ps, ptable))
            return orcNoMemory(DB2UTIL_RC_MEMORY, "COLLECTING THE CATALOG");
    }
    if (boSelect)
        return 0;
    vrkatom* patomTs = vrktaskOwnAtom(ptaskUnload, TOKEN_TSNAME);
    if (patomTs == nullptr)
        return orcFail(VRKCONTROL_RC_MISSING, vrku302e);
    return _ctrlDropLeftOut(
        collect.pcontrol, ptaskUnload,
        _vrkcontrolUdbExpandFromBackup(collect.pcontrol, ptaskUnload, pchaineCatalog, patomTs->value.pchar));
}

// The second pass of a backup's collection, once its catalog is loaded.
[[nodiscard]] uint32_t _ctrlBackupTables(_ctrlCollect& collect, ochaine* pchaineCatalog)
{
    uint32_t ulRc = 0;
    vrktask* ptaskNext = nullptr;
    for (vrktask* ptask = static_cast<vrktask*>(vrktaskGetSubTasks(collect.ptaskGlobal)->pitemTop);
         ptask != nullptr && ulRc == 0; ptask = ptaskNext) {
        ptaskNext = ptask->next;
        if (ctrlIsNamed(ptask, TOKEN_DATABASE))
            ulRc = _ctrlDropLeftOut(collect.pcontrol, ptask,
                                    _vrkcontrolUdbExpandFromBackup(collect.pcontrol, ptask, pchaineCatalog, nullptr));
        else if (ctrlIsNamed(ptask, TOKEN_UNLOAD))
            ulRc = _ctrlBackupUnload(collect, ptask, pchaineCatalog);
    }
    return ulRc;
}

// ---------------------------------------------------------------------------
// The first pass, over the request's blocks in their order.

// The SELECTs of an UNLOAD block: their tables read from the database, or
// their names gathered for the backup's catalog. An UNLOAD of a tablespace
// without SELECTs is expanded, or its tablespace gathered.
[[nodiscard]] uint32_t _ctrlCollectUnload(_ctrlCollect& collect, vrktask* ptaskUnload, const vrkatom* patomDb)
{
    int iSelect = 0;
    bool boSelect = false;
    vrkatom* patomBlockTs = vrktaskOwnAtom(ptaskUnload, TOKEN_TSNAME);
    bool boElsewhere = false;
    ochaine* pchaine = vrktaskGetSubTasks(ptaskUnload);
    for (vrktask* ps = pchaine != nullptr ? static_cast<vrktask*>(pchaine->pitemTop) : nullptr; ps != nullptr;
         ps = ps->next) {
        if (!ctrlIsNamed(ps, TOKEN_SELECT))
            continue;
        boSelect = true;
        iSelect++;
        vrkatom* patomName = vrktaskOwnAtom(ps, TOKEN_TBNAME);
        uint32_t ulRc = 0;
        if (patomName == nullptr) {
            ulRc = _ctrlNameUnnamed(collect, ps, iSelect);
        } else {
            const ochar* pcharQualifier = _ctrlQualifier(ps);
            if (pcharQualifier == nullptr)
                return orcNoMemory(DB2UTIL_RC_MEMORY, "COLLECTING THE CATALOG");
            if (!collect.backup())
                ulRc = _ctrlLiveTable(collect, ptaskUnload, ps, pcharQualifier, patomName, patomBlockTs, &boElsewhere);
            else if (!_ctrlPushPair(collect.names.pstackTables, patomName->value.pchar, pcharQualifier))
                ulRc = orcNoMemory(DB2UTIL_RC_MEMORY, "COLLECTING THE CATALOG");
        }
        if (ulRc != 0)
            return ulRc;
    }
    if (boElsewhere)
        return _ctrlLiveBlockTablespace(collect, ptaskUnload, patomDb, patomBlockTs);
    if (boSelect)
        return 0;
    vrkatom* patomTs = vrktaskOwnAtom(ptaskUnload, TOKEN_TSNAME);
    if (patomTs == nullptr)
        return orcFail(VRKCONTROL_RC_MISSING, vrku302e);
    if (!collect.backup())
        return _ctrlDropLeftOut(collect.pcontrol, ptaskUnload,
                                vrkcontrolUdbExpandTableSpace(collect.pcontrol, ptaskUnload));
    if (!_ctrlPushPair(collect.names.pstackTablespaces, patomDb->value.pchar, patomTs->value.pchar))
        return orcNoMemory(DB2UTIL_RC_MEMORY, "COLLECTING THE CATALOG");
    return 0;
}

// One block of the request: an UNLOAD, or an UNLOAD DATABASE, which the
// request holds alone. *pboLast turns true when no block is left to see.
[[nodiscard]] uint32_t _ctrlCollectBlock(_ctrlCollect& collect, vrktask* ptask, bool* pboLast)
{
    bool boUnload = ctrlIsNamed(ptask, TOKEN_UNLOAD);
    if (!boUnload && !ctrlIsNamed(ptask, TOKEN_DATABASE))
        return 0;
    collect.iUnload++;
    if (collect.backup() && ctrlFindSubTask(ptask, TOKEN_BACKUP) == nullptr)
        return orcFail(VRKCONTROL_RC_NO_BACKUP, vrku477e);
    if (!boUnload) {
        vrkatom* patomOwnDb = vrktaskOwnAtom(ptask, TOKEN_DBNAME);
        vrkatom* patomGlobalDb = vrktaskInheritedAtom(collect.ptaskGlobal, TOKEN_DBNAME);
        if (patomOwnDb != nullptr &&
            (patomGlobalDb == nullptr || !ctrlSameName(patomOwnDb->value.pchar, patomGlobalDb->value.pchar)))
            return orcFail(VRKCONTROL_RC_DATABASE_NAME, vrku486e, _cstr(ctrlAtomText(patomOwnDb)));
    }
    vrkatom* patomDb = vrktaskInheritedAtom(ptask, TOKEN_DBNAME);
    OASSERT(patomDb != NULL);
    collect.strDatabase = ctrlAtomText(patomDb);
    uint32_t ulRc = collect.backup() ? _ctrlBackupPartitions(collect, ptask) : _ctrlLiveConnect(collect, ptask);
    if (ulRc != 0)
        return ulRc;
    if (boUnload)
        return _ctrlCollectUnload(collect, ptask, patomDb);
    if (collect.backup()) {
        collect.boWholeDatabase = true;
        return 0;
    }
    *pboLast = true;
    return _ctrlLiveDatabase(collect, ptask);
}

} // namespace

uint32_t vrkcontrolUdbCollectCatalogInfo(vrkcontrol* pcontrol, vrktask* ptaskGlobal)
{
    if (osysibmCreateDictType() != 0)
        return orcNoMemory(DB2UTIL_RC_MEMORY, "LOADING THE TYPE DICTIONARY");
    _ctrlCollect collect(pcontrol, ptaskGlobal);
    OMSGS_TRACE("ptaskCat address = %p\n", static_cast<void*>(collect.ptaskCat));
    uint32_t ulRc = collect.backup() ? _ctrlBackupStart(collect) : db2utilCreateDBCfg(ptaskGlobal, 1);
    if (ulRc != 0)
        return ulRc;

    OMSGS_TRACE("Start filling tasks\n");
    bool boLast = false;
    vrktask* ptaskNext = nullptr;
    for (vrktask* ptask = static_cast<vrktask*>(vrktaskGetSubTasks(ptaskGlobal)->pitemTop);
         ptask != nullptr && ulRc == 0 && !boLast; ptask = ptaskNext) {
        ptaskNext = ptask->next;
        ulRc = _ctrlCollectBlock(collect, ptask, &boLast);
    }
    if (ulRc == 0 && collect.backup()) {
        ochaine* pchaineCatalog = nullptr;
        ulRc = _ctrlBackupLoadCatalog(collect, &pchaineCatalog);
        if (ulRc == 0)
            ulRc = _ctrlBackupTables(collect, pchaineCatalog);
    }
    if (ulRc == 0)
        ulRc = _vrkcontrolUdbCheckMaxSelects(ptaskGlobal);
    return ulRc;
}

uint32_t _vrkcontrolUdbCreateUnloadTSFromDB(vrkcontrol* pcontrol, vrktask* ptaskGlobal, vrktask* ptaskDatabase)
{
    if (vrktaskOwnAtom(ptaskDatabase, TOKEN_OUTPUT) == nullptr)
        return orcFail(VRKCONTROL_RC_MISSING, vrku304e);
    _ctrlCredentials cred(ptaskDatabase);
    uint32_t ulRc = 0;
    ochaine* pchaine = sysibmGetTablespace(vrktaskInheritedAtom(ptaskDatabase, TOKEN_DBNAME)->value.pchar, nullptr,
                                           cred.pcharUser, cred.pcharPassword, nullptr, &ulRc);
    if (pchaine != nullptr && !ctrlKeepCatalog(pcontrol, pchaine))
        return orcNoMemory(DB2UTIL_RC_MEMORY, "COLLECTING THE CATALOG");
    if (pchaine == nullptr || ulRc != 0)
        return ulRc != 0 ? ulRc : VRKCONTROL_RC_MISSING;

    // The BACKUP sub-tasks move to the generated UNLOADs.
    ochaine* pchaineBackup = ochaineCreate(0, vrktaskChaineClone, vrktaskChaineDestroy);
    if (pchaineBackup == nullptr)
        return orcNoMemory(DB2UTIL_RC_MEMORY, "COLLECTING THE CATALOG");
    if (ochaine* pchaineSub = vrktaskGetSubTasks(ptaskDatabase))
        for (vrktask* psub = static_cast<vrktask*>(pchaineSub->pitemTop); psub != nullptr;) {
            vrktask* pnext = psub->next;
            if (ctrlIsNamed(psub, TOKEN_BACKUP)) {
                ochaineRemoveItem(pchaineSub, psub);
                ochaineAppend(pchaineBackup, psub);
            }
            psub = pnext;
        }
    auto* ptaskBackup = static_cast<vrktask*>(pchaineBackup->pitemTop);
    bool boBackupGiven = false;

    for (void* p = pchaine->pitemTop; p != nullptr && ulRc == 0; p = static_cast<osysibmHeader*>(p)->ItemNext) {
        auto* ptbs = static_cast<SYSTABLESPACE*>(p);
        if (ptbs->DATATYPE == CTRL_DATATYPE_LONG)
            continue;
        if (_ctrlCount(ptbs->TABLES_CHILD) == 0) {
            omsgsFMTEDO(vrku356w, _cstr(ctrlText(ptbs->CREATOR)), _cstr(ctrlText(ptbs->NAME)));
            continue;
        }
        // Tables the load named already and left out: the tablespace has
        // nothing to unload, the run fails at its end, the others go on.
        if (!_ctrlAnyDescribed(ptbs->TABLES_CHILD)) {
            pcontrol->ulRcLeftOut = orcHigher(pcontrol->ulRcLeftOut, VRKCONTROL_RC_UNREAD_COLUMN);
            continue;
        }
        vrktask* ptaskUnload = _ctrlCopyAs(ptaskDatabase, TOKEN_UNLOAD);
        if (ptaskUnload == nullptr)
            return orcNoMemory(DB2UTIL_RC_MEMORY, "COLLECTING THE CATALOG");
        if (ptaskBackup != nullptr) {
            vrktask* pgiven = ptaskBackup;
            if (!boBackupGiven) {
                ochaineRemoveItem(pchaineBackup, ptaskBackup);
                boBackupGiven = true;
            } else {
                pgiven = vrktaskClone(ptaskBackup, 1);
            }
            if (pgiven != nullptr && (ulRc = vrktaskAddSubTask(ptaskUnload, pgiven)) != 0) {
                vrktaskDestroy(pgiven);
                vrktaskDestroy(ptaskUnload);
                break;
            }
        }
        std::string strTs = _stripped(ptbs->NAME);
        ctrlAddText(ptaskUnload, TOKEN_TSNAME, strTs,
                    ptbs->NAME != nullptr ? ptbs->NAME->usCCSID : gconfig.gccsidMixed);
        // An expanded tablespace that no task holds would be unloaded by nobody.
        if ((ulRc = vrktaskAddSubTask(ptaskGlobal, ptaskUnload)) != 0) {
            vrktaskDestroy(ptaskUnload);
            break;
        }
        if ((ulRc = _ctrlExtendLobFiles(ptaskUnload, std::string("_").append(ctrlFileNamePiece(strTs)))) != 0)
            break;
        ulRc = _vrkcontrolUdbCreateSelectFromTS(pcontrol, ptaskUnload, ptbs->TABLES_CHILD, 1, 0);
    }
    // The BACKUP tasks that no UNLOAD took: all of them when no tablespace
    // held a table, else the further ones, which only the first could use.
    while (void* psub = ochaineRemoveTopItem(pchaineBackup))
        vrktaskDestroy(static_cast<vrktask*>(psub));
    ochaineDestroy(pchaineBackup);
    return ulRc;
}

uint32_t vrkcontrolUdbExpandTableSpace(vrkcontrol* pcontrol, vrktask* ptaskUnload)
{
    vrkatom* patomDb = vrktaskInheritedAtom(ptaskUnload, TOKEN_DBNAME);
    OASSERT(patomDb != NULL);
    if (vrkatom* patomLock = vrktaskOwnAtom(ptaskUnload, TOKEN_LOCK))
        patomLock->value.i = EBCDIC_NO;
    else
        ctrlAddInteger(ptaskUnload, TOKEN_LOCK, EBCDIC_NO);
    vrkatom* patomTs = vrktaskOwnAtom(ptaskUnload, TOKEN_TSNAME);
    if (patomTs == nullptr)
        return orcFail(VRKCONTROL_RC_MISSING, vrku302e);
    _ctrlCredentials cred(ptaskUnload);
    uint32_t ulRc = 0;
    ochaine* pchaine = sysibmGetTablespace(patomDb->value.pchar, patomTs->value.pchar, cred.pcharUser,
                                           cred.pcharPassword, nullptr, &ulRc);
    if (pchaine != nullptr && !ctrlKeepCatalog(pcontrol, pchaine))
        return orcNoMemory(DB2UTIL_RC_MEMORY, "COLLECTING THE CATALOG");
    if (ulRc != 0)
        return ulRc;
    if (pchaine == nullptr || pchaine->pitemTop == nullptr)
        return VRKCONTROL_RC_MISSING;
    auto* ptbs = static_cast<SYSTABLESPACE*>(pchaine->pitemTop);
    if (_ctrlCount(ptbs->TABLES_CHILD) == 0)
        return orcFail(VRKCONTROL_RC_EMPTY_TS, vrku057e, _cstr(ctrlText(ptbs->CREATOR)), _cstr(ctrlText(ptbs->NAME)));
    return _vrkcontrolUdbCreateSelectFromTS(pcontrol, ptaskUnload, ptbs->TABLES_CHILD, 0, 0);
}

uint32_t _vrkcontrolUdbExpandFromBackup(vrkcontrol* pcontrol, vrktask* ptask, ochaine* pchaineCatalog,
                                        const ochar* pcharTablespace)
{
    if (pcharTablespace != nullptr) {
        if (_ctrlCount(pchaineCatalog) == 0)
            return orcFail(VRKCONTROL_RC_EMPTY_TS, vrku057e, "", _cstr(ctrlText(pcharTablespace)));
        return _vrkcontrolUdbCreateSelectFromTS(pcontrol, ptask, pchaineCatalog, 0, 1);
    }
    ptask->pname = vrktaskTokenName(TOKEN_UNLOAD);
    return _vrkcontrolUdbCreateSelectFromTS(pcontrol, ptask, pchaineCatalog, 1, 1);
}

uint32_t _vrkcontrolUdbCreateSelectFromTS(vrkcontrol* pcontrol, vrktask* ptaskUnload, ochaine* pchaineTables,
                                          int boDatabase, int boBackup)
{
    if (vrktaskOwnAtom(ptaskUnload, TOKEN_OUTPUT) == nullptr)
        return orcFail(VRKCONTROL_RC_MISSING, vrku303e);
    vrkatom* patomTs = vrktaskOwnAtom(ptaskUnload, TOKEN_TSNAME);
    uint32_t ulLeftOut = 0;
    int32_t iSelects = 0;
    for (void* p = pchaineTables != nullptr ? pchaineTables->pitemTop : nullptr; p != nullptr;
         p = static_cast<osysibmHeader*>(p)->ItemNext) {
        auto* ptable = static_cast<SYSTABLES*>(p);
        if (boBackup && !boDatabase && (patomTs == nullptr || !ctrlSameName(ptable->TSNAME, patomTs->value.pchar)))
            continue;
        // A table whose columns did not all load cannot be described: it is
        // left out and the run fails, but the tablespace's other tables are
        // unloaded. A live load named it already; a backup catalog that
        // disagrees with itself is named here.
        if (!_ctrlDescribed(ptable)) {
            int32_t iColumns = _ctrlCount(ptable->COLUMNS_CHILD);
            if (!boBackup)
                ulLeftOut = orcHigher(ulLeftOut, VRKCONTROL_RC_UNREAD_COLUMN);
            else
                ulLeftOut =
                    orcHigher(ulLeftOut, orcDamaged(VRKCONTROL_RC_COLUMN_COUNT, "backup catalog",
                                                    "table %s.%s: COLCOUNT is %d but %d columns were found",
                                                    _cstr(_stripped(ptable->CREATOR)), _cstr(_stripped(ptable->NAME)),
                                                    static_cast<int>(ptable->COLCOUNT), static_cast<int>(iColumns)));
            continue;
        }
        std::string strQualifier = _stripped(ptable->CREATOR);
        std::string strName = _stripped(ptable->NAME);
        std::string strTs = boDatabase ? _stripped(ptable->TSNAME) : _stripped(patomTs->value.pchar);
        uint16_t usCcsid = ptable->NAME != nullptr ? ptable->NAME->usCCSID : gconfig.gccsidMixed;

        vrktask* ptaskSelect = _ctrlCopyAs(ptaskUnload, TOKEN_SELECT);
        if (ptaskSelect == nullptr)
            return orcNoMemory(DB2UTIL_RC_MEMORY, "COLLECTING THE CATALOG");
        // The catalog's names become delimited identifiers, so that a name
        // holding the delimiter cannot end the identifier and change the text.
        std::string strText = "SELECT * FROM " + ctrlDelimited(strQualifier, gconfig.gwcQualified) + "." +
                              ctrlDelimited(strName, gconfig.gwcQualified);
        ochaine* pchaineStar = ctrlColumnChain();
        vrkatom* patomStar = nullptr;
        if (pchaineStar != nullptr) {
            pchaineStar->pData = reinterpret_cast<void*>(VRKDYACC_SELECT_STAR);
            patomStar = vrkatomCreate(vrktaskTokenName(TOKEN_SELECT), AT_OCHAINE, 0,
                                      reinterpret_cast<uintptr_t>(pchaineStar), nullptr, nullptr);
            if (patomStar == nullptr)
                ochaineDestroy(pchaineStar);
        }
        bool boOk = ctrlReplace(ptaskSelect, patomStar);
        for (int iSlot : {TOKEN_TBQUALIFIER, TOKEN_TBNAME, TOKEN_SELECTSQL})
            vrkatomDestroy(vrktaskRemoveAtom(ptaskSelect, vrktaskTokenName(iSlot)));
        boOk = boOk && ctrlAddText(ptaskSelect, TOKEN_TBQUALIFIER, strQualifier, usCcsid) &&
               ctrlAddText(ptaskSelect, TOKEN_TBNAME, strName, usCcsid) &&
               ctrlAddText(ptaskSelect, TOKEN_SELECTSQL, strText, usCcsid) && _ctrlAddSysTable(ptaskSelect, ptable);
        if (!boOk) {
            vrktaskDestroy(ptaskSelect);
            return orcNoMemory(DB2UTIL_RC_MEMORY, "COLLECTING THE CATALOG");
        }
        // Names become pieces of file names that cannot leave the directory.
        // Built by appends: g++ 12 warns wrongly (-Wrestrict, its bug 105329)
        // about "_" + a temporary string.
        std::string strTable;
        strTable.append("_").append(ctrlFileNamePiece(strQualifier)).append("_").append(ctrlFileNamePiece(strName));
        std::string strOutput;
        strOutput.append("_").append(ctrlFileNamePiece(strTs)).append(strTable);
        uint32_t ulName = _ctrlExtendOutput(ptaskSelect, strOutput);
        if (ulName == 0)
            ulName = _ctrlExtendLobFiles(ptaskSelect, strTable);
        if (ulName != 0) {
            vrktaskDestroy(ptaskSelect);
            return ulName;
        }
        // A table's SELECT that no task holds would be a table nobody unloads.
        if (uint32_t ulAdd = vrktaskAddSubTask(ptaskUnload, ptaskSelect); ulAdd != 0) {
            vrktaskDestroy(ptaskSelect);
            return ulAdd;
        }
        iSelects++;
        if (!boBackup) {
            uint32_t ulRc = _vrkcontrolUdbGetTbsParts(ptaskUnload, ptable);
            if (ulRc != 0)
                return ulRc;
        }
    }
    // Without any other table the UNLOAD has nothing to run: the caller
    // drops it (_ctrlDropLeftOut).
    if (iSelects == 0)
        return ulLeftOut;
    pcontrol->ulRcLeftOut = orcHigher(pcontrol->ulRcLeftOut, ulLeftOut);
    return 0;
}

SYSTABLES* _vrkcontrolUdbSearchSysTable(vrkcontrol*, ochaine* pchaineCatalog, const ochar* pcharQualifier,
                                        const ochar* pcharName, uint32_t* prc)
{
    for (void* p = pchaineCatalog != nullptr ? pchaineCatalog->pitemTop : nullptr; p != nullptr;
         p = static_cast<osysibmHeader*>(p)->ItemNext) {
        auto* ptable = static_cast<SYSTABLES*>(p);
        if (ctrlSameName(ptable->NAME, pcharName) && ctrlSameName(ptable->CREATOR, pcharQualifier)) {
            *prc = 0;
            return ptable;
        }
    }
    *prc = VRKCONTROL_RC_NOT_IN_BACKUP;
    return nullptr;
}

uint32_t _vrkcontrolUdbGetTbsParts(vrktask* ptaskUnload, SYSTABLES* ptable)
{
    uint32_t ulRc = 0;
    auto read = [&](int iSlot, const ochar* pcharTs) {
        if (vrktaskOwnAtom(ptaskUnload, iSlot) != nullptr)
            return;
        obf* pbf = sqlcatGetTbsParts(pcharTs, ghdbc, &ulRc);
        if (pbf == nullptr) {
            if (ulRc == 0)
                ulRc = orcNoMemory(SQLCAT_RC_PARTS_MEMORY, "READING THE PARTITIONS OF A TABLESPACE");
            return;
        }
        vrkatom* patom =
            vrkatomCreate(vrktaskTokenName(iSlot), AT_OBF, 0, reinterpret_cast<uintptr_t>(pbf), nullptr, nullptr);
        if (patom == nullptr) {
            ctrlFreeBf(pbf);
            ulRc = orcNoMemory(VRKCONTROL_RC_MEMORY, "READING THE PARTITIONS OF A TABLESPACE");
        } else if (!ctrlAdd(ptaskUnload, patom)) {
            // ctrlAdd destroyed the atom, and the set with it.
            ulRc = orcNoMemory(VRKCONTROL_RC_MEMORY, "READING THE PARTITIONS OF A TABLESPACE");
        }
    };
    read(TOKEN_PARTS_TBS, ptable->TSNAME);
    if (ulRc == 0 && ptable->LONG_TBSPACE != nullptr)
        read(TOKEN_PARTS_TBS_LONG, ptable->LONG_TBSPACE);
    return ulRc;
}

uint32_t _vrkcontrolUdbCheckMaxSelects(vrktask* ptaskGlobal)
{
    vrkatom* patomMax = vrktaskInheritedAtom(ptaskGlobal, TOKEN_MAXSELECTS);
    if (patomMax == nullptr || patomMax->value.i <= 0)
        return 0;
    int32_t iMax = patomMax->value.i;
    ochaine* pchaineGlobal = vrktaskGetSubTasks(ptaskGlobal);
    bool boFound = false;
    for (vrktask* ptask = static_cast<vrktask*>(pchaineGlobal->pitemTop); ptask != nullptr; ptask = ptask->next)
        if (ctrlIsNamed(ptask, TOKEN_UNLOAD) && ctrlFindSubTask(ptask, TOKEN_BACKUP) != nullptr &&
            _ctrlCount(vrktaskGetSubTasks(ptask)) - 1 > iMax) {
            OMSGS_TRACE("Backup mode with max selects detected for unload %p\n", static_cast<void*>(ptask));
            boFound = true;
        }
    if (!boFound)
        return 0;

    // Each UNLOAD of N SELECTs becomes ceil(N / M) UNLOADs, each with a BACKUP
    // task of its own and at most M SELECTs, in their order.
    ochaine* pchaineNew = ochaineCreate(0, vrktaskChaineClone, vrktaskChaineDestroy);
    if (pchaineNew == nullptr)
        return orcNoMemory(DB2UTIL_RC_MEMORY, "COLLECTING THE CATALOG");
    uint32_t ulLost = 0;
    while (auto* ptask = static_cast<vrktask*>(ochaineRemoveTopItem(pchaineGlobal))) {
        ochaineAppend(pchaineNew, ptask);
        vrktask* ptaskBackup = ctrlIsNamed(ptask, TOKEN_UNLOAD) ? ctrlFindSubTask(ptask, TOKEN_BACKUP) : nullptr;
        ochaine* pchaineOld = vrktaskGetSubTasks(ptask);
        if (ptaskBackup == nullptr || _ctrlCount(pchaineOld) - 1 <= iMax)
            continue;
        ochaineRemoveItem(pchaineOld, ptaskBackup);
        OMSGS_TRACE("Backup mode with max selects : %d selects per unload (%p,%d)\n", iMax, static_cast<void*>(ptask),
                    _ctrlCount(pchaineOld));
        ptask->pchaineSubTask = nullptr;
        vrktask* ptaskCurrent = ptask;
        // A SELECT dropped here would be a table nobody unloads: every loss is the run's failure.
        uint32_t ulAdd = vrktaskAddSubTask(ptaskCurrent, ptaskBackup);
        if (ulAdd != 0) {
            vrktaskDestroy(ptaskBackup);
            ulLost = orcHigher(ulLost, ulAdd);
        }
        int iInGroup = 0;
        while (auto* psel = static_cast<vrktask*>(ochaineRemoveTopItem(pchaineOld))) {
            if (iInGroup == iMax) {
                vrktask* ptaskNew = vrktaskClone(ptask, 0);
                vrktask* ptaskBackupCopy = vrktaskClone(ptaskBackup, 1);
                if (ptaskNew == nullptr || ptaskBackupCopy == nullptr) {
                    vrktaskDestroy(ptaskNew);
                    vrktaskDestroy(ptaskBackupCopy);
                    vrktaskDestroy(psel);
                    ulLost = orcHigher(ulLost, orcNoMemory(DB2UTIL_RC_MEMORY, "SPLITTING AN UNLOAD FROM A BACKUP"));
                    continue;
                }
                OMSGS_TRACE("Backup mode with max selects : New unload %p from unload %p\n",
                            static_cast<void*>(ptaskNew), static_cast<void*>(ptask));
                ochaineAppend(pchaineNew, ptaskNew);
                ptaskCurrent = ptaskNew;
                if ((ulAdd = vrktaskAddSubTask(ptaskCurrent, ptaskBackupCopy)) != 0) {
                    vrktaskDestroy(ptaskBackupCopy);
                    ulLost = orcHigher(ulLost, ulAdd);
                }
                iInGroup = 0;
            }
            psel->next = psel->prev = nullptr;
            if ((ulAdd = vrktaskAddSubTask(ptaskCurrent, psel)) != 0) {
                vrktaskDestroy(psel);
                ulLost = orcHigher(ulLost, ulAdd);
            }
            iInGroup++;
        }
        ochaineDestroy(pchaineOld);
    }
    ptaskGlobal->pchaineSubTask = nullptr;
    ochaineDestroy(pchaineGlobal);
    uint32_t ulRc = vrktaskSetSubTaskChaine(ptaskGlobal, pchaineNew);
    return ulLost != 0 ? ulLost : ulRc;
}
