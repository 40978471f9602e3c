// The child of a SQL group: a SELECT that only DB2 can evaluate is fetched
// through the DB2 client, on a connection of the child's own (none crosses the
// fork), into one unload unit, whose converters and gates serve fetched rows
// as they serve decoded records.
#include "vrkurun_int.h"

#include "oassert.h"
#include "olist.h"
#include "omsgs.h"
#include "orc.h"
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
    auto* purunUnloadGrpSel = static_cast<vrkurunUnloadGrpSel*>(pArg);
    vrkurunUnload* purunUnload = purunUnloadGrpSel->purunUnload;
    vrkurunGrpSel* purunGrpSel = purunUnloadGrpSel->purunGrpSel;
    OASSERT(purunGrpSel->boNative == 0);
    OASSERT(purunGrpSel->plistRefLink->iItemCount == 1);
    struct timeval tvStart;
    statsRecupTime(&tvStart, nullptr);

    int32_t iRc = _vrkurunInitWriter(purunUnload, purunGrpSel);
    if (iRc == 0) {
        olistIterator it;
        olistIteratorInit(&it, purunGrpSel->plistRefLink);
        int32_t i = 0;
        while (iRc == 0 && olistIteratorNext(&it)) {
            auto* plink = static_cast<vrkunloadLink*>(olistIteratorGetRef(&it));
            uint32_t ulRc = 0;
            vrkunload* punload = vrkunloadCreate(-1, 1, 1, 0, &ulRc);
            iRc = ulRc;
            if (punload == nullptr)
                break;
            iRc = vrkunloadInitSelect(punload, i++, plink, VRKUNLOAD_S_DB2);
            if (iRc == 0)
                iRc = vrkunloadUnloadDB2(punload);
            iRc = static_cast<int32_t>(orcHigher(static_cast<uint32_t>(iRc), vrkunloadDestroy(punload)));
            OMSGS_TRACE("SQL SELECT -> unload: rc = 0x%x\n", static_cast<unsigned>(iRc));
        }
        iRc = static_cast<int32_t>(
            orcHigher(static_cast<uint32_t>(iRc), static_cast<uint32_t>(_vrkurunStopWriter(purunGrpSel, iRc))));
        if (orcLevel(iRc) < 8) {
            olistIteratorInit(&it, purunGrpSel->plistRefLink);
            while (olistIteratorNext(&it)) {
                auto* plink = static_cast<vrkunloadLink*>(olistIteratorGetRef(&it));
                if (vrktaskInheritedAtom(plink->ptaskSelect, TOKEN_LOADFILE) == nullptr)
                    continue;
                // Each statement is its own file: the others are written whatever one gives.
                int32_t iRcLoad = vrkrloadProcessSelect(plink->ptaskSelect);
                iRc = static_cast<int32_t>(orcHigher(static_cast<uint32_t>(iRc), static_cast<uint32_t>(iRcLoad)));
            }
        }
    }
    _vrkurunDestroyUnloadGrpSel(purunUnloadGrpSel);
    struct timeval tvEnd;
    statsRecupTime(&tvEnd, nullptr);
    statsCalculTrace("Unload GrpSel Child", 0, &tvStart, &tvEnd);
    return iRc;
}
