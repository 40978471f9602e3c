// The catalog of a live database in three levels of chains (tablespaces,
// their tables, their columns) through the catalog queries on the process's
// connection, and the trace pictures of those chains. Main process only,
// before any fork.
#include "vrk3sysibm.h"
#include "vrk3sysibm_int.h"

#include "ochaine.h"
#include "ochar.h"
#include "ofail.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "osysibm.h"
#include "vrk3db2util.h"
#include "vrk3sqlcat.h"
#include "vrk3stats.h"

#include <new>
#include <string>

OMSGS_MODULE("$SYSIBM", nullptr);

namespace {

std::string _text(const ochar* pchar)
{
    if (pchar == nullptr)
        return {};
    return std::string(ocharGetBuffer(pchar), static_cast<size_t>(std::max(pchar->iSizeUsed, 0)));
}

// The text without its trailing blanks, as a name is shown.
std::string _name(const ochar* pchar)
{
    std::string str = _text(pchar);
    str.erase(str.find_last_not_of(' ') + 1);
    return str;
}

// Memory ran out: the load ends with a message and a code.
[[nodiscard]] uint32_t _noMemory()
{
    return orcNoMemory(SQLCAT_RC_ALLOC, "LOADING THE CATALOG");
}

ochaine* _createChaine(int16_t sObid, ochainePrintItemProc procPrint)
{
    ochaine* pchaine = osysibmCreateChaine(sObid);
    if (pchaine != nullptr)
        pchaine->procPrintItem = procPrint;
    return pchaine;
}

// A label line, then the picture of the string (nothing for none).
void _printString(const char* pzcWord, const char* pzcLabel, const ochar* pchar, int iIndent)
{
    omsgsTraceTo(pzcWord, "%s", pzcLabel);
    if (pchar != nullptr)
        ocharPrintServices(pchar, pzcWord, iIndent);
}

// Chains whose load was not reached stay empty rather than missing: the
// callers count the items of every tablespace's chain.
[[nodiscard]] uint32_t _giveTablesChain(SYSTABLESPACE* ptbs)
{
    if (ptbs->TABLES_CHILD == nullptr)
        ptbs->TABLES_CHILD = _createChaine(OSYSIBM_OBID_SYSTABLES, _sysibmTabOchainePrintServices);
    return ptbs->TABLES_CHILD == nullptr ? _noMemory() : 0;
}

} // namespace

// The load proper; sysibmGetTablespace turns its std::bad_alloc into the
// memory code. *pboListed tells when the tablespace chain is complete.
static ochaine* _sysibmGetTablespace(const ochar* pcharDatabase, const ochar* pcharTablespace, const ochar* pcharUser,
                                     const ochar* pcharPassword, ochaine*& pchaine, uint32_t* prc, bool* pboListed)
{
    statsTimeTrace("Before get tablespace step");
    std::string strDb = _text(pcharDatabase), strUser = _text(pcharUser), strPassword = _text(pcharPassword);
    *prc =
        db2utilConnect(strDb.c_str(), pcharUser != nullptr ? strUser.c_str() : nullptr,
                       pcharPassword != nullptr ? strPassword.c_str() : nullptr, DB2UTIL_ANY_NODE, 0, &ghenv, &ghdbc);
    if (*prc != 0) {
        statsTimeTrace("After get tablespace step 1: connect failed");
        ochaineDestroy(pchaine);
        return nullptr;
    }
    if (pchaine == nullptr)
        pchaine = _createChaine(OSYSIBM_OBID_SYSTABLESPACE, _sysibmTbsOchainePrintServices);
    if (pchaine == nullptr) {
        *prc = _noMemory();
        return nullptr;
    }
    *prc = pcharTablespace == nullptr ? sqlcatGetTablespaces(pchaine, ghdbc)
                                      : sqlcatGetTablespace(pchaine, pcharTablespace, ghdbc);
    if (*prc != 0) {
        // The records carry no kind: they are released with the kind set.
        for (void* p = pchaine->pitemTop; p != nullptr; p = static_cast<osysibmHeader*>(p)->ItemNext) {
            static_cast<osysibmHeader*>(p)->Obid = OSYSIBM_OBID_SYSTABLESPACE;
            static_cast<osysibmHeader*>(p)->Flag = 2;
        }
        ochaineDestroy(pchaine);
        statsTimeTrace("After get tablespace step 1: tablespace not found");
        pchaine = nullptr;
        return nullptr;
    }
    *pboListed = true;
    for (void* pitem = pchaine->pitemTop; pitem != nullptr; pitem = static_cast<osysibmHeader*>(pitem)->ItemNext) {
        auto* ptbs = static_cast<SYSTABLESPACE*>(pitem);
        if (*prc == 0 && ((ptbs->DBNAME = ocharClone(pcharDatabase)) == nullptr || osysibmCreateDictType() != 0))
            *prc = _noMemory();
        if (*prc != 0) {
            // The load has failed already; a chain that cannot be made says VRK0666F itself.
            (void)_giveTablesChain(ptbs);
            continue;
        }
        *prc = _giveTablesChain(ptbs);
        if (*prc == 0)
            *prc = sqlcatGetTables(ptbs, ghdbc);
        if (*prc == SQLCAT_RC_NO_ROW)
            *prc = 0;
        if (*prc != 0)
            continue;
        for (void* ptab = ptbs->TABLES_CHILD->pitemTop; ptab != nullptr;
             ptab = static_cast<osysibmHeader*>(ptab)->ItemNext) {
            auto* ptable = static_cast<SYSTABLES*>(ptab);
            ptable->COLUMNS_CHILD = _createChaine(OSYSIBM_OBID_SYSCOLUMNS, sysibmColOchainePrintServices);
            std::string strUnread;
            *prc = ptable->COLUMNS_CHILD == nullptr ? _noMemory() : sqlcatGetColumns(ptable, ghdbc, &strUnread);
            // A tablespace's tables have no way to DB2: the table is named with
            // its column here, its short column chain keeps it from being
            // unloaded, and the other tables load on.
            if (*prc == SQLCAT_RC_UNSUPPORTED) {
                *prc = 0;
                size_t uZero = strUnread.find('\0');
                std::string strWhat = _name(ptable->CREATOR) + "." + _name(ptable->NAME);
                if (uZero != std::string::npos)
                    strWhat = strUnread.substr(uZero + 1) + " OF COLUMN " + strUnread.substr(0, uZero) + " OF TABLE " +
                              strWhat;
                else
                    strWhat = "OF A COLUMN OF TABLE " + strWhat;
                omsgsFMTEDO(vrku184e, strWhat.c_str());
            } else if (*prc == 0 && ptable->COLUMNS_CHILD->iItemCount != ptable->COLCOUNT) {
                // Fewer column rows than COLCOUNT leave the chain as short as
                // an unread column does: the table is named here, and left
                // out by the expansion while the other tables load on.
                (void)orcDamaged(SQLCAT_RC_DAMAGED, "catalog", "table %s.%s: COLCOUNT is %d but %d columns were found",
                                 _name(ptable->CREATOR).c_str(), _name(ptable->NAME).c_str(),
                                 static_cast<int>(ptable->COLCOUNT),
                                 static_cast<int>(ptable->COLUMNS_CHILD->iItemCount));
            }
            // A table whose columns failed to load must not pass for a whole
            // one because the next table loaded well: the first failure stays.
            if (*prc != 0)
                break;
        }
    }
    statsTimeTrace("After get tablespace step 2");
    return pchaine;
}

ochaine* sysibmGetTablespace(const ochar* pcharDatabase, const ochar* pcharTablespace, const ochar* pcharUser,
                             const ochar* pcharPassword, ochaine* pchaine, uint32_t* prc)
{
    bool boListed = false;
    try {
        return _sysibmGetTablespace(pcharDatabase, pcharTablespace, pcharUser, pcharPassword, pchaine, prc, &boListed);
    } catch (const std::bad_alloc&) {
        *prc = _noMemory();
        if (pchaine == nullptr)
            return nullptr;
        // A chain cut while it was listed is released, as a failed query's is;
        // a listed one is returned with its tables chains, as a failed table
        // load's is.
        for (void* p = pchaine->pitemTop; p != nullptr; p = static_cast<osysibmHeader*>(p)->ItemNext) {
            if (!boListed) {
                static_cast<osysibmHeader*>(p)->Obid = OSYSIBM_OBID_SYSTABLESPACE;
                static_cast<osysibmHeader*>(p)->Flag = 2;
            } else
                (void)_giveTablesChain(static_cast<SYSTABLESPACE*>(p));
        }
        if (!boListed) {
            ochaineDestroy(pchaine);
            return nullptr;
        }
        return pchaine;
    }
}

uint32_t sysibmGetTSFromTB(const ochar* pcharCreator, const ochar* pcharName, const ochar* pcharUser,
                           const ochar* pcharPassword, const ochar* pcharDatabase, ochar** ppcharTbs, char* pcType)
{
    *ppcharTbs = nullptr;
    *pcType = ' ';
    std::string strDb = _text(pcharDatabase), strUser = _text(pcharUser), strPassword = _text(pcharPassword);
    uint32_t ulRc =
        db2utilConnect(strDb.c_str(), pcharUser != nullptr ? strUser.c_str() : nullptr,
                       pcharPassword != nullptr ? strPassword.c_str() : nullptr, DB2UTIL_ANY_NODE, 0, &ghenv, &ghdbc);
    if (ulRc != 0)
        return ulRc;
    return sqlcatGetTSFromTB(pcharCreator, pcharName, ghdbc, ppcharTbs, pcType);
}

void _sysibmTbsOchainePrintServices(ochaine*, void* precord, void* pTarget, int iIndent)
{
    const char* w = static_cast<const char*>(pTarget);
    auto* p = static_cast<SYSTABLESPACE*>(precord);
    omsgsTraceTo(w, ">>>>>- SYSTABLESPACE --------------------------\n");
    _printString(w, "NAME          = \n", p->NAME, iIndent);
    omsgsTraceTo(w, "OBID          = %d\n", p->OBID);
    omsgsTraceTo(w, "TBSPACETYPE   = %c\n", p->TBSPACETYPE);
    omsgsTraceTo(w, "DATATYPE      = %c\n", p->DATATYPE);
    omsgsTraceTo(w, "EXTENTSIZE    = %ld\n", static_cast<long>(p->EXTENTSIZE));
    omsgsTraceTo(w, "PREFETCHSIZE  = %ld\n", static_cast<long>(p->PREFETCHSIZE));
    omsgsTraceTo(w, "OVERHEAD      = %lf\n", p->OVERHEAD);
    omsgsTraceTo(w, "TRANSFERRATE  = %lf\n", p->TRANSFERRATE);
    _printString(w, "REMARKS       = \n", p->REMARKS, iIndent);
    omsgsTraceTo(w, "NGNAME        = <%s>\n", _text(p->NGNAME).c_str());
    omsgsTraceTo(w, "BUFFERPOOLID  = %ld\n", static_cast<long>(p->BUFFERPOOLID));
    omsgsTraceTo(w, "PAGESIZE      = %ld\n", static_cast<long>(p->PAGESIZE));
    omsgsTraceTo(w, "DROP_RECOVERY = %c\n", p->DROP_RECOVERY);
    if (p->TABLES_CHILD != nullptr)
        ochainePrintServices(p->TABLES_CHILD, w, iIndent + 4, 3);
    omsgsTraceTo(w, "<<<<<- SYSTABLESPACE --------------------------\n");
}

void _sysibmTabOchainePrintServices(ochaine*, void* precord, void* pTarget, int iIndent)
{
    const char* w = static_cast<const char*>(pTarget);
    auto* p = static_cast<SYSTABLES*>(precord);
    omsgsTraceTo(w, ">>>>>- SYSTABLES ----------------------------\n");
    _printString(w, "NAME          = \n", p->NAME, iIndent);
    _printString(w, "CREATOR       = \n", p->CREATOR, iIndent);
    _printString(w, "DBNAME        = \n", p->DBNAME, iIndent);
    omsgsTraceTo(w, "COLCOUNT      = %d\n", p->COLCOUNT);
    omsgsTraceTo(w, "OBID          = %d\n", p->OBID);
    omsgsTraceTo(w, "NPAGES        = %ld\n", static_cast<long>(p->NPAGES));
    omsgsTraceTo(w, "PARENTS       = %d\n", p->PARENTS);
    omsgsTraceTo(w, "CHILDREN      = %d\n", p->CHILDREN);
    omsgsTraceTo(w, "KEYCOLUMNS    = %d\n", p->KEYCOLUMNS);
    omsgsTraceTo(w, "KEYOBID       = %d\n", p->KEYOBID);
    _printString(w, "TSNAME        = \n", p->TSNAME, iIndent);
    if (p->COLUMNS_CHILD != nullptr)
        ochainePrintServices(p->COLUMNS_CHILD, w, iIndent + 4, 3);
    omsgsTraceTo(w, "<<<<<- SYSTABLES ----------------------------\n");
}

void sysibmColOchainePrintServices(ochaine*, void* precord, void* pTarget, int iIndent)
{
    const char* w = static_cast<const char*>(pTarget);
    auto* p = static_cast<SYSCOLUMNS*>(precord);
    omsgsTraceTo(w, ">>>>>- SYSCOLUMNS ---------------------------\n");
    _printString(w, "NAME               = \n", p->NAME, iIndent);
    _printString(w, "TBNAME             = \n", p->TBNAME, iIndent);
    _printString(w, "TBCREATOR          = \n", p->TBCREATOR, iIndent);
    _printString(w, "REMARKS            = \n", p->REMARKS, iIndent);
    _printString(w, "COLTYPE            = \n", p->COLTYPE, iIndent);
    omsgsTraceTo(w, "NULLS              = %c\n", p->NULLS);
    omsgsTraceTo(w, "CODEPAGE           = %d\n", p->CODEPAGE);
    omsgsTraceTo(w, "DBCSCODEPG         = %d\n", p->DBCSCODEPG);
    omsgsTraceTo(w, "LENGTH             = %d\n", p->LENGTH);
    omsgsTraceTo(w, "SCALE              = %d\n", p->SCALE);
    omsgsTraceTo(w, "COLNO              = %d\n", p->COLNO);
    _printString(w, "TYPENAME           = \n", p->TYPENAME, iIndent);
    _printString(w, "TYPESCHEMA         = \n", p->TYPESCHEMA, iIndent);
    _printString(w, "DEFAULTVALUE       = \n", p->DEFAULTVALUE, iIndent);
    omsgsTraceTo(w, "LENGTH2            = %ld\n", static_cast<long>(p->LENGTH2));
    omsgsTraceTo(w, "COMPOSITE_CODEPAGE = %d\n", p->COMPOSITE_CODEPAGE);
    omsgsTraceTo(w, "<<<<- SYSCOLUMNS ---------------------------\n");
}
