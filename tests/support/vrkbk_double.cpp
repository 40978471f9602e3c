// Stand-in for the backup image reader's candidate calls (see vrkbk_double.h).
#include "vrkbk_double.h"

VrkbkDouble gvrkbkDouble;

uint32_t vrkbkInitCandidat(pbkCandidat* pCandidat)
{
    gvrkbkDouble.iInitCalls++;
    gvrkbkDouble.pLastCandidat = pCandidat;
    return gvrkbkDouble.ulInitRc;
}

int32_t vrkbkStopCandidat(pbkCandidat* pCandidat)
{
    gvrkbkDouble.iStopCalls++;
    gvrkbkDouble.pLastCandidat = pCandidat;
    return 0;
}
