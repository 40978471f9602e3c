// The control step's two uses of DB2: a SELECT that DB2 will run takes its
// columns from DB2's description of its own text, and every SELECT that the
// program reads natively (so bypassing DB2's access control) is prepared under
// the user's connection, so that a user without the privilege is refused
// before any data is read. The same pass prepares each UNLOAD's backup.
#include "vrkctrl_int.h"

#include "oassert.h"
#include "ochaine.h"
#include "ochar.h"
#include "ocnvft.h"
#include "omsgs.h"
#include "osysibm.h"
#include "vrk3db2util.h"
#include "vrk3sqlcat.h"
#include "vrk3stats.h"
#include "vrkatom.h"
#include "vrkcol.h"
#include "vrktask.h"

#include <string>

OMSGS_MODULE("$CTRLU", "$CTRLUD");

namespace {

// A SELECT that the program reads itself is checked against DB2 whenever DB2
// can answer: always for a live catalog, and for a backup catalog when the run
// knows the instance (not standalone, so its partition list was read).
bool _ctrlDb2CanAnswer(vrkcontrol* pcontrol, bool boBackupCatalog)
{
    if (!boBackupCatalog)
        return true;
    return pcontrol->ptaskParmlib != nullptr && vrktaskOwnAtom(pcontrol->ptaskParmlib, TOKEN_NODES_NB) != nullptr;
}

// The catalog column's default in the form its rows hold, for a described
// column of the same type and size: a NULL written without indicator is
// that value through either path. 0, or DB2UTIL_RC_MEMORY.
[[nodiscard]] uint32_t _ctrlTakeCatalogDefault(VRKCOL* pcol, SYSCOLUMNS* psysColumn)
{
    if (pcol->pcharDefault != nullptr || psysColumn->DEFAULTVALUE == nullptr || !(pcol->usFlags & COL_TABLE))
        return 0;
    bool boNoMemory = false;
    VRKCOL* pcolCatalog = vrkcolCreateFromSyscolumn(psysColumn, &boNoMemory);
    if (pcolCatalog == nullptr)
        return boNoMemory ? DB2UTIL_RC_MEMORY : 0;
    uint32_t ulType = pcol->ulType & 0xFF;
    // Dates and times are described in their character form, of one size.
    bool boSameForm =
        pcolCatalog->ulType == ulType && (ulType == OSYSIBM_DATE || ulType == OSYSIBM_TIME ||
                                          ulType == OSYSIBM_TIMESTAMP || pcolCatalog->ulSubType == pcol->ulSubType);
    if (boSameForm && pcolCatalog->pcharDefault != nullptr) {
        pcol->pcharDefault = pcolCatalog->pcharDefault;
        pcolCatalog->pcharDefault = nullptr;
    }
    vrkcolDestroy(pcolCatalog);
    return 0;
}

// A column that DB2 describes has no default, and comes in the database's code
// page: the table column it is under its own name gives its default text, so
// that an IXF file describes the column alike through either path, and its
// default value, so that a NULL written without indicator is the same; the
// catalog's column of the same name gives the code page its pages hold, so
// that its output fields are as wide. Expressions and constants have none of
// them. 0, or DB2UTIL_RC_MEMORY.
[[nodiscard]] uint32_t _ctrlKeepCatalogTraits(vrktask* ptaskSelect, ochaine* pchaineTable, ochaine* pchaineSelect)
{
    vrkatom* patomTable = vrktaskOwnAtom(ptaskSelect, TOKEN_SYSTABLE);
    auto* ptable = patomTable != nullptr ? static_cast<SYSTABLES*>(patomTable->value.pv) : nullptr;
    if (ptable == nullptr || ptable->COLUMNS_CHILD == nullptr)
        return 0;
    auto name = [](const ochar* pchar) {
        std::string str = ctrlText(pchar);
        while (!str.empty() && str.back() == ' ')
            str.pop_back();
        return str;
    };
    for (ochaine* pchaine : {pchaineTable, pchaineSelect})
        for (auto* pcol = static_cast<VRKCOL*>(pchaine->pitemTop); pcol != nullptr; pcol = pcol->next) {
            if (pcol->pcharName == nullptr || (pcol->usFlags & (COL_OPRT | COL_CSTE)) != 0)
                continue;
            std::string strName = name(pcol->pcharName);
            SYSCOLUMNS* psysColumn = nullptr;
            for (void* p = ptable->COLUMNS_CHILD->pitemTop; p != nullptr && psysColumn == nullptr;
                 p = static_cast<osysibmHeader*>(p)->ItemNext)
                if (name(static_cast<SYSCOLUMNS*>(p)->NAME) == strName)
                    psysColumn = static_cast<SYSCOLUMNS*>(p);
            if (psysColumn == nullptr)
                continue;
            // A column DB2 names by an alias or computes has no default.
            if ((pcol->usFlags & COL_TABLE) && pcol->pcharDefaultText == nullptr &&
                psysColumn->DEFAULTTEXT != nullptr &&
                (pcol->pcharDefaultText = ocharClone(psysColumn->DEFAULTTEXT)) == nullptr)
                return DB2UTIL_RC_MEMORY;
            if (uint32_t ulRc = _ctrlTakeCatalogDefault(pcol, psysColumn); ulRc != 0)
                return ulRc;
            uint32_t ulType = pcol->ulType & 0xFF;
            bool boCharacter = ulType == OSYSIBM_CHAR || ulType == OSYSIBM_VARCHAR || ulType == OSYSIBM_LONGVARCHAR ||
                               ulType == OSYSIBM_CLOB;
            bool boGraphic = ulType == OSYSIBM_GRAPHIC || ulType == OSYSIBM_VARGRAPHIC ||
                             ulType == OSYSIBM_LONGVARGRAPHIC || ulType == OSYSIBM_DBCLOB;
            int16_t sCodePage = boCharacter ? psysColumn->CODEPAGE : boGraphic ? psysColumn->DBCSCODEPG : 0;
            uint16_t usStored = ocnvftSubstInternal(static_cast<uint16_t>(sCodePage));
            // Unicode graphic data is held as UCS-2 whatever the catalog names.
            if (boGraphic && (ocharGetFlagCcsid(usStored) & OCHAR_F_UNICODE) == OCHAR_F_UNICODE)
                usStored = 0;
            if (pcol->usCcsid != 0 && sCodePage != 0 && usStored != 0 && usStored != pcol->usCcsid)
                pcol->usCcsidStored = usStored;
        }
    return 0;
}

} // namespace

uint32_t vrkcontrolBuildSelectDb2Clause(vrkcontrol* pcontrol, vrktask* ptaskSelect)
{
    vrkatom* patom = vrktaskOwnAtom(ptaskSelect, TOKEN_SELECTSQL);
    OASSERT("SQL Missing" && patom != NULL);
    OASSERT(patom->ulAtomType == AT_OCHAR);
    return vrkcontrolUdbGetColDescription(pcontrol, ptaskSelect, patom->value.pchar);
}

uint32_t vrkcontrolUdbGetColDescription(vrkcontrol*, vrktask* ptaskSelect, const ochar* pcharText)
{
    std::string strDb = ctrlText(vrktaskInheritedText(ptaskSelect, TOKEN_DBNAME));
    const ochar* pcharUser = vrktaskInheritedText(ptaskSelect, TOKEN_USERNAME);
    const ochar* pcharPassword = vrktaskInheritedText(ptaskSelect, TOKEN_PASS);
    std::string strUser = ctrlText(pcharUser), strPassword = ctrlText(pcharPassword);
    uint32_t ulRc =
        db2utilConnect(strDb.c_str(), pcharUser != nullptr ? strUser.c_str() : nullptr,
                       pcharPassword != nullptr ? strPassword.c_str() : nullptr, DB2UTIL_ANY_NODE, 0, &ghenv, &ghdbc);
    if (ulRc != 0) {
        OMSGS_TRACE("Connect failed.\n");
        return ulRc;
    }
    uint16_t usCcsid = _vrkcontrolUdbGetDbCcsid(ptaskSelect);
    ochaine* pchaineTable = ctrlColumnChain();
    ochaine* pchaineSelect = ctrlColumnChain();
    if (pchaineTable == nullptr || pchaineSelect == nullptr) {
        ochaineDestroy(pchaineTable);
        ochaineDestroy(pchaineSelect);
        return DB2UTIL_RC_MEMORY;
    }
    ulRc = sqlcatGetColDescription(ptaskSelect, pcharText, usCcsid, ghdbc, pchaineTable, pchaineSelect);
    vrkatom* patomTable = ulRc == 0 ? vrkatomCreate(vrktaskTokenName(TOKEN_COLTABLE), AT_OCHAINE, 0,
                                                    reinterpret_cast<uintptr_t>(pchaineTable), nullptr, nullptr)
                                    : nullptr;
    vrkatom* patomSelect = patomTable != nullptr
                               ? vrkatomCreate(vrktaskTokenName(TOKEN_SELECT), AT_OCHAINE, 0,
                                               reinterpret_cast<uintptr_t>(pchaineSelect), nullptr, nullptr)
                               : nullptr;
    if (patomSelect == nullptr) {
        if (patomTable != nullptr) {
            patomTable->value.pchaine = nullptr;
            vrkatomDestroy(patomTable);
        }
        ochaineDestroy(pchaineTable);
        ochaineDestroy(pchaineSelect);
        return ulRc != 0 ? ulRc : DB2UTIL_RC_MEMORY;
    }
    // The described columns stand for the table's columns and the select list.
    ulRc = _ctrlKeepCatalogTraits(ptaskSelect, pchaineTable, pchaineSelect);
    ctrlReplace(ptaskSelect, patomTable);
    ctrlReplace(ptaskSelect, patomSelect);
    return ulRc;
}

uint32_t vrkcontrolUdbPrepareSelect(vrktask* ptask, const ochar* pcharText)
{
    const ochar* pcharDb = vrktaskInheritedText(ptask, TOKEN_DBNAME);
    OASSERT(pcharDb != NULL);
    return sqlcatTestPrepare(pcharDb, vrktaskInheritedText(ptask, TOKEN_USERNAME),
                             vrktaskInheritedText(ptask, TOKEN_PASS), pcharText);
}

uint32_t _vrkcontrolCheckTaskAutority(vrkcontrol*, vrktask* ptask)
{
    vrkatom* patomSql = vrktaskOwnAtom(ptask, TOKEN_SELECTSQL);
    if (patomSql == nullptr || !ctrlIsNamed(ptask, TOKEN_SELECT) || !vrktaskIsNativeSelect(ptask))
        return 0;
    OMSGS_TRACE("Call ctrluPrepareSelect\n");
    uint32_t ulRc = vrkcontrolUdbPrepareSelect(ptask, patomSql->value.pchar);
    OMSGS_TRACE("controlUdbPrepareSelect returned %d\n", static_cast<int>(ulRc));
    return ulRc;
}

uint32_t vrkcontrolCheckAutority(vrkcontrol* pcontrol)
{
    OASSERT(pcontrol != NULL);
    vrktask* ptaskGlobal = pcontrol->ptaskGlobal;
    OASSERT(ptaskGlobal != NULL);
    ochaine* pchaine = vrktaskGetSubTasks(ptaskGlobal);
    OASSERT(pchaine != NULL);
    OMSGS_TRACE("vrkControlCheckAutority\n");
    bool boBackupCatalog = ctrlFindSubTask(ptaskGlobal, TOKEN_BACKUPCAT) != nullptr;
    bool boPrepare = _ctrlDb2CanAnswer(pcontrol, boBackupCatalog);
    if (!boPrepare)
        OMSGS_TRACE("Standalone read of a backup: DB2 cannot check the SELECTs\n");
    uint32_t ulRc = 0;
    for (vrktask* ptask = static_cast<vrktask*>(pchaine->pitemTop); ptask != nullptr && ulRc == 0;
         ptask = ptask->next) {
        if (!ctrlIsNamed(ptask, TOKEN_UNLOAD))
            continue;
        if (boPrepare) {
            ulRc = _vrkcontrolCheckTaskAutority(pcontrol, ptask);
            ochaine* pchaineSub = vrktaskGetSubTasks(ptask);
            for (vrktask* ps = pchaineSub != nullptr ? static_cast<vrktask*>(pchaineSub->pitemTop) : nullptr;
                 ps != nullptr && ulRc == 0; ps = ps->next)
                if (ctrlIsNamed(ps, TOKEN_SELECT) && vrktaskIsNativeSelect(ps))
                    ulRc = _vrkcontrolCheckTaskAutority(pcontrol, ps);
        }
        if (ulRc == 0) {
            ulRc = vrkcontrolUdbPrepareBackup(pcontrol, ptask);
            statsTimeTrace("After PrepareBackup");
            OMSGS_TRACE("vrkcontrolUdbPrepareBackup %i \n", ulRc);
        }
    }
    return ulRc;
}
