// Options of the control language that parse and change nothing in this
// build: the run says so once for each one a control file uses, so that
// nobody takes its silence for the option's effect.
#include "vrkctrl.h"
#include "vrkctrl_int.h"

#include "ochaine.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "vrk3token.h"
#include "vrktask.h"

#include <string>

OMSGS_MODULE("$CTRL", "$CTRLD");

namespace {

struct NoEffect
{
    int iToken;
    const char* pzcClause;
};

const NoEffect kNoEffect[] = {
    {TOKEN_THREADS, "THREADS"},       {TOKEN_QUIESCECAT, "QUIESCECAT"},
    {TOKEN_LENGTH, "OPTIONS LENGTH"}, {TOKEN_LENGTHBYTE, "OPTIONS LENGTHBYTE"},
    {TOKEN_WITH, "WITH n BUFFERS"},   {TOKEN_TSQUALIFIER, "the tablespace qualifier"},
};

// The task and those below it; *puSeen collects the options met, one bit each.
void _walk(vrktask* ptask, unsigned* puSeen)
{
    for (size_t i = 0; i < std::size(kNoEffect); i++)
        if (vrktaskOwnAtom(ptask, kNoEffect[i].iToken) != nullptr)
            *puSeen |= 1u << i;
    ochaine* pchaine = vrktaskGetSubTasks(ptask);
    for (auto* p = pchaine == nullptr ? nullptr : static_cast<vrktask*>(pchaine->pitemTop); p != nullptr; p = p->next)
        _walk(p, puSeen);
}

} // namespace

void _vrkcontrolSayNoEffect(vrktask* ptaskGlobal)
{
    unsigned uSeen = 0;
    _walk(ptaskGlobal, &uSeen);
    for (size_t i = 0; i < std::size(kNoEffect); i++)
        if (uSeen & (1u << i)) {
            std::string str = std::string(kNoEffect[i].pzcClause) + " HAS NO EFFECT IN THIS BUILD";
            omsgsFMTEDO(vrk0000i, str.c_str());
        }
}
