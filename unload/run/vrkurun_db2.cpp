// The child of a SQL group: a SELECT that only DB2 can evaluate is fetched
// through the DB2 client, on a connection of the child's own (none crosses the
// fork), into one unload unit, whose converters and gates serve fetched rows
// as they serve decoded records.
#include "vrkurun_int.h"

#include "oassert.h"
#include "olist.h"
#include "omsgs.h"
#include "orc.h"
#include "otools.h"
#include "vrk3stats.h"
#include "vrk3token.h"
#include "vrk3unload.h"
#include "vrkatom.h"
#include "vrkrload.h"
#include "vrktask.h"

#include <sys/time.h>

OMSGS_MODULE("$URUN", nullptr);

int _vrkurunUnloadGrpSelDB2(void* pArg)
{
    oforkEndWithParent();
    auto* purunUnloadGrpSel = static_cast<vrkurunUnloadGrpSel*>(pArg);
    vrkurunUnload* purunUnload = purunUnloadGrpSel->purunUnload;
    vrkurunGrpSel* purunGrpSel = purunUnloadGrpSel->purunGrpSel;
    OASSERT(purunGrpSel->boNative == 0);
    OASSERT(purunGrpSel->plistRefLink->iItemCount == 1);
    struct timeval tvStart;
    statsRecupTime(&tvStart, nullptr);

    uint32_t ulRc = _vrkurunInitWriter(purunUnload, purunGrpSel);
    if (ulRc == 0) {
        olistIterator it;
        olistIteratorInit(&it, purunGrpSel->plistRefLink);
        int32_t i = 0;
        while (ulRc == 0 && olistIteratorNext(&it)) {
            auto* plink = static_cast<vrkunloadLink*>(olistIteratorGetRef(&it));
            vrkunload* punload = vrkunloadCreate(-1, 1, 1, 0, &ulRc);
            if (punload == nullptr)
                break;
            ulRc = vrkunloadInitSelect(punload, i++, plink, VRKUNLOAD_S_DB2);
            if (ulRc == 0)
                ulRc = vrkunloadUnloadDB2(punload);
            ulRc = orcHigher(ulRc, vrkunloadDestroy(punload));
            OMSGS_TRACE("SQL SELECT -> unload: rc = 0x%x\n", static_cast<unsigned>(ulRc));
        }
        ulRc = orcHigher(ulRc, _vrkurunStopWriter(purunGrpSel, ulRc));
        if (orcLevel(ulRc) < 8) {
            olistIteratorInit(&it, purunGrpSel->plistRefLink);
            while (olistIteratorNext(&it)) {
                auto* plink = static_cast<vrkunloadLink*>(olistIteratorGetRef(&it));
                if (vrktaskInheritedAtom(plink->ptaskSelect, TOKEN_LOADFILE) == nullptr)
                    continue;
                // Each statement is its own file: the others are written whatever one gives.
                uint32_t ulRcLoad = vrkrloadProcessSelect(plink->ptaskSelect);
                ulRc = orcHigher(ulRc, ulRcLoad);
            }
        }
    }
    _vrkurunDestroyUnloadGrpSel(purunUnloadGrpSel);
    struct timeval tvEnd;
    statsRecupTime(&tvEnd, nullptr);
    statsCalculTrace("Unload GrpSel Child", 0, &tvStart, &tvEnd);
    return ulRc;
}
