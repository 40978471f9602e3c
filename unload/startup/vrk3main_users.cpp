// The switch to the DB2 instance owner: real ids of the owner, effective ids of
// the caller (or of the --identity user, as the daemon starts the program), so
// that the file tools can swap them around accesses to DB2's files; and the
// authorisation step of a local request, which decides whether the request
// needs the live database at all.
#include "vrk3main.h"
#include "vrk3main_int.h"

#include "ochaine.h"
#include "ochar.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "vrk3db2util.h"
#include "vrk3args.h"
#include "vrk3token.h"
#include "vrk3tools.h"
#include "vrk3udb.h"
#include "vrkatom.h"
#include "vrktask.h"

#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <string>
#include <unistd.h>

OMSGS_MODULE("$IMAIN", nullptr);

namespace {

// The environment keeps a pointer to this text for the rest of the run.
std::string _strEnvInstance;

struct _mainIds
{
    uid_t uid;
    gid_t gid;
};

const char* _mainAtomText(vrktask* ptask, int iSlot)
{
    const ochar* pochar = vrktaskInheritedText(ptask, iSlot);
    return pochar != nullptr ? ocharGetBuffer(pochar) : nullptr;
}

std::string _mainRealUserName()
{
    char acName[256];
    if (toolsGetUserName(acName, sizeof acName) != 0)
        return std::to_string(getuid());
    return acName;
}

// The sub-task of the name, or none.
} // namespace

uint32_t _mainChangeUsers(vrkargs* pargs)
{
    OMSGS_TRACE_IN("_mainChangeUsers");
    const char* pzcInstance = nullptr;
    const char* pzcInstanceUser = nullptr;
    if (!pargs->boRemoteHost && pargs->ptaskParmlib != nullptr) {
        pzcInstance = _mainAtomText(pargs->ptaskParmlib, TOKEN_INSTANCE_NAME);
        pzcInstanceUser = _mainAtomText(pargs->ptaskParmlib, TOKEN_INSTANCE_USER);
    }
    char acHost[101];
    if (toolsGetHostName(acHost, sizeof acHost) != 0)
        acHost[0] = '\0';

    _mainIds idsIdentity{getuid(), getgid()};
    std::string strIdentity;
    if (pargs->boIdentity) {
        strIdentity = ocharGetBuffer(pargs->pocharIdentity);
        struct passwd* ppw = getpwnam(strIdentity.c_str());
        if (ppw == nullptr) {
            omsgsFMTEDO(vrku439e, strIdentity.c_str(), acHost);
            OMSGS_TRACE_OUT("_mainChangeUsers", MAIN_RC_UNKNOWN_USER);
            return MAIN_RC_UNKNOWN_USER;
        }
        // Only the superuser may act for somebody else.
        if (ppw->pw_uid != getuid() && getuid() != 0) {
            omsgsFMTEDO(vrku328e, strIdentity.c_str());
            OMSGS_TRACE_OUT("_mainChangeUsers", MAIN_RC_SWITCH);
            return MAIN_RC_SWITCH;
        }
        idsIdentity = {ppw->pw_uid, ppw->pw_gid};
    }

    _mainIds idsTarget{getuid(), getgid()};
    std::string strSwitch;
    if (pargs->boStandalone) {
        idsTarget = idsIdentity;
        strSwitch = pargs->boIdentity ? strIdentity : _mainRealUserName();
    } else if (pzcInstanceUser != nullptr) {
        struct passwd* ppw = getpwnam(pzcInstanceUser);
        if (ppw == nullptr) {
            omsgsFMTEDO(vrku354e, pzcInstanceUser, pzcInstance != nullptr ? pzcInstance : "");
            OMSGS_TRACE_OUT("_mainChangeUsers", MAIN_RC_UNKNOWN_USER);
            return MAIN_RC_UNKNOWN_USER;
        }
        idsTarget = {ppw->pw_uid, ppw->pw_gid};
        strSwitch = pzcInstanceUser;
    } else {
        strSwitch = _mainRealUserName();
    }

    if (setregid(idsTarget.gid, idsIdentity.gid) != 0 || setreuid(idsTarget.uid, idsIdentity.uid) != 0) {
        omsgsFMTEDO(vrku328e, strSwitch.c_str());
        OMSGS_TRACE_OUT("_mainChangeUsers", MAIN_RC_SWITCH);
        return MAIN_RC_SWITCH;
    }

    uint32_t ulRc = 0;
    if (!pargs->boRemoteHost && !pargs->boStandalone && pzcInstance != nullptr) {
        _strEnvInstance = std::string("DB2INSTANCE=") + pzcInstance;
        putenv(_strEnvInstance.data());
        ulRc = db2utilVerifyInstance();
        if (ulRc != 0)
            omsgsFMTEDO(vrku355e, pzcInstance);
    }
    OMSGS_TRACE_OUT("_mainChangeUsers", ulRc);
    return ulRc;
}

uint32_t _mainControlAuth(vrktask* ptaskGlobal)
{
    OMSGS_TRACE_IN("_mainControlAuth");
    const char* pzcUser = _mainAtomText(ptaskGlobal, TOKEN_USERNAME);
    const char* pzcPassword = pzcUser != nullptr ? _mainAtomText(ptaskGlobal, TOKEN_PASS) : nullptr;
    vrkatom* patomPromote = vrktaskInheritedAtom(ptaskGlobal, TOKEN_DB2PROMOTE);
    int boPromote = patomPromote != nullptr && static_cast<int32_t>(vrkatomGetValue(patomPromote)) == EBCDIC_YES;
    int boNeedServer = 0;
    uint32_t ulRc = 0;

    if (vrktaskFirstSubTask(ptaskGlobal, TOKEN_BACKUPCAT) == nullptr) {
        if (vrktaskInheritedAtom(ptaskGlobal, TOKEN_NODES_NB) == nullptr) {
            omsgsFMTEDO(vrku461e);
            OMSGS_TRACE_OUT("_mainControlAuth", MAIN_RC_STANDALONE);
            return MAIN_RC_STANDALONE;
        }
        // The live database is needed as soon as one block reads no backup.
        bool boLive = false;
        ochaine* pchaine = vrktaskGetSubTasks(ptaskGlobal);
        for (vrktask* ptask = pchaine != nullptr ? static_cast<vrktask*>(pchaine->pitemTop) : nullptr;
             ptask != nullptr && !boLive; ptask = ptask->next)
            boLive = vrktaskFirstSubTask(ptask, TOKEN_BACKUP) == nullptr;
        if (boLive) {
            const char* pzcDatabase = _mainAtomText(ptaskGlobal, TOKEN_DBNAME);
            ulRc = db2utilConnect(pzcDatabase, pzcUser, pzcPassword, DB2UTIL_ANY_NODE, 0, &ghenv, &ghdbc);
            OMSGS_TRACE("db2utilConnect = 0x%x\n", ulRc);
            if (ulRc == 0) {
                const char* pzcAuthUser = pzcUser != nullptr ? pzcUser : _mainAtomText(ptaskGlobal, TOKEN_SQLID);
                ulRc = db2utilGetAuthorizations(pzcDatabase, pzcAuthUser, ptaskGlobal, boPromote, &boNeedServer);
            }
        }
    }
    if (ulRc == 0 && !boNeedServer) {
        // It hides the PARMLIB value; a value of the task's own is replaced.
        vrkatomDestroy(vrktaskRemoveAtom(ptaskGlobal, gapnameTotalToken[TOKEN_DB2SERVER]));
        vrkatom* patom = vrkatomCreateInteger(gapnameTotalToken[TOKEN_DB2SERVER], EBCDIC_NO, nullptr, nullptr);
        if (patom != nullptr && vrktaskAddAtom(ptaskGlobal, patom) != 0)
            vrkatomDestroy(patom);
    }
    OMSGS_TRACE_OUT("_mainControlAuth", ulRc);
    return ulRc;
}
