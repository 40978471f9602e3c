// Authorities of the run's DB2 user and the two administrative calls that
// quiesces are made of: the quiesce of a table's tablespaces and the
// registration of its unload. The authority check runs once in the main
// process on the global connection; the wrappers run on the caller's current
// connection and keep no state.
#include "vrk3db2util.h"
#include "vrk3db2util_int.h"

#include "db2api.h"
#include "oassert.h"
#include "ochaine.h"
#include "ofail.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "vrk3token.h"
#include "vrk3udb.h"
#include "vrkatom.h"
#include "vrktask.h"

#include <cstring>

OMSGS_MODULE("$DB2UTL", "$DB2UTLD");

namespace {

// A flag of the authorisation record, direct or through a group.
bool _held(int16_t sDirect, int16_t sGroup)
{
    return sDirect != 0 || sGroup != 0;
}

// True when the task has a BACKUP sub-task: it reads a backup image.
bool _readsBackup(vrktask* ptask)
{
    vrktaskCursor cursor;
    vrktaskCursorInit(&cursor, ptask, gapnameTotalToken[TOKEN_BACKUP], 1);
    return vrktaskCursorGet(&cursor) != nullptr;
}

} // namespace

uint32_t db2utilQuiesce(const char* pzcTable, int32_t iMode)
{
    OMSGS_TRACE("Quiesce %s in mode %d\n", pzcTable, static_cast<int>(iMode));
    struct sqlca ca;
    std::memset(&ca, 0, sizeof ca);
    sqluvqdp(const_cast<char*>(pzcTable), iMode, nullptr, &ca);
    if (ca.sqlcode != 0) {
        // The failure first, then DB2's reason for it.
        uint32_t ulRc = orcFail(DB2UTIL_RC_QUIESCE, vrku314e, pzcTable);
        _db2utilGetErrorInfo(&ca);
        return ulRc;
    }
    return 0;
}

uint32_t db2utilRegisterUnload(const char* pzcTable, int32_t iAction)
{
    OMSGS_TRACE("Register unload of %s, action %d\n", pzcTable, static_cast<int>(iAction));
    struct sqlca ca;
    std::memset(&ca, 0, sizeof ca);
    sqluvtun(const_cast<char*>(pzcTable), iAction, nullptr, nullptr, nullptr, &ca);
    if (ca.sqlcode != 0) {
        // The failure first, then DB2's reason for it.
        uint32_t ulRc = orcFail(DB2UTIL_RC_REGISTER, vrku314e, pzcTable);
        _db2utilGetErrorInfo(&ca);
        return ulRc;
    }
    return 0;
}

uint32_t db2utilGetAuthorizations(const char* pzcDatabase, const char* pzcUser, vrktask* ptaskGlobal, int boPromote,
                                  int* pboNeedServer)
{
    OASSERT(ptaskGlobal != NULL && pboNeedServer != NULL);
    OMSGS_TRACE_IN("db2utilGetAuthorizations");
    const char* pzcWho = pzcUser != nullptr ? pzcUser : "";
    const char* pzcWhere = pzcDatabase != nullptr ? pzcDatabase : "";

    struct sql_authorizations auth;
    std::memset(&auth, 0, sizeof auth);
    auth.sql_authorizations_len = sizeof auth;
    struct sqlca ca;
    std::memset(&ca, 0, sizeof ca);
    sqluadau(&auth, &ca);
    if (ca.sqlcode != 0) {
        omsgsFMTEDO(vrku315e, pzcWho, pzcWhere);
        _db2utilGetErrorInfo(&ca);
        OMSGS_TRACE("db2utilGetAuthorizations = 0x%x\n", DB2UTIL_RC_AUTH);
        OMSGS_TRACE_OUT("db2utilGetAuthorizations", DB2UTIL_RC_AUTH);
        return DB2UTIL_RC_AUTH;
    }

    bool boMayLock = true;
    if (!_held(auth.sql_sysadm_auth, auth.sql_sysadm_grp_auth) &&
        !_held(auth.sql_dbadm_auth, auth.sql_dbadm_grp_auth)) {
        OMSGS_TRACE("CONNECT/SELECT authorization control requested.\n");
        bool boSysctrl = _held(auth.sql_sysctrl_auth, auth.sql_sysctrl_grp_auth);
        if (!_held(auth.sql_connect_auth, auth.sql_connect_grp_auth) && !boSysctrl) {
            OMSGS_TRACE("db2utilGetAuthorizations = 0x%x\n", DB2UTIL_RC_AUTH);
            OMSGS_TRACE_OUT("db2utilGetAuthorizations", DB2UTIL_RC_AUTH);
            return orcFail(DB2UTIL_RC_AUTH, vrku329e, pzcWho, "CONNECT/SELECT");
        }
        if (!boSysctrl && !_held(auth.sql_sysmaint_auth, auth.sql_sysmaint_grp_auth) &&
            !_held(auth.sql_load_auth, auth.sql_load_grp_auth)) {
            boMayLock = false;
            // The installation default gives way; a LOCK YES that a request
            // states is refused below.
            if (!boPromote) {
                vrkatom* patomLock = vrktaskOwnAtom(ptaskGlobal->ptaskOwner, TOKEN_LOCK);
                OASSERT(patomLock != NULL);
                patomLock->value.i = EBCDIC_NO;
            }
        }
    }

    uint32_t ulRc = 0;
    ochaine* pchaine = vrktaskGetSubTasks(ptaskGlobal);
    for (vrktask* ptask = pchaine != nullptr ? static_cast<vrktask*>(pchaine->pitemTop) : nullptr; ptask != nullptr;
         ptask = ptask->next) {
        if (_readsBackup(ptask))
            continue;
        bool boLock = _db2utilOptionYes(ptask, TOKEN_LOCK);
        if (boLock || _db2utilOptionYes(ptask, TOKEN_QUIESCE))
            *pboNeedServer = 1;
        if (boLock) {
            OMSGS_TRACE("LOCK authorization control requested.\n");
            if (!boMayLock && !boPromote)
                ulRc = orcFail(DB2UTIL_RC_LOCK_AUTH, vrku453e, pzcWho);
        }
    }
    OMSGS_TRACE("db2utilGetAuthorizations = 0x%x\n", ulRc);
    OMSGS_TRACE_OUT("db2utilGetAuthorizations", ulRc);
    return ulRc;
}
