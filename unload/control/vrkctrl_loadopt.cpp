// The LOAD options of a task merged with those of its owners: the inherited
// free options, the inherited named ones the task does not name, then its
// own, with the text of each list for the LOAD statement.
#include "vrkctrl_int.h"

#include "ofail.h"
#include "ochar.h"
#include "olist.h"
#include "omsgs.h"
#include "vrkatom.h"
#include "vrktask.h"

OMSGS_MODULE("$CTRL", "$CTRLD");

namespace {

// Room of a LOADOPT text before it grows.
constexpr int CTRL_LOADOPT_ROOM = 100;

void* _ctrlAtomCloneRef(void* patom)
{
    return vrkatomClone(static_cast<vrkatom*>(patom));
}
void _ctrlAtomDestroyRef(void* patom)
{
    vrkatomDestroy(static_cast<vrkatom*>(patom));
}

olist* _ctrlOptionList()
{
    return olistCreateRef(_ctrlAtomCloneRef, _ctrlAtomDestroyRef);
}

bool _ctrlListHasName(const olist* plist, const char* pname)
{
    for (auto* pref = static_cast<olistRefItem*>(plist->pitemTop); pref != nullptr; pref = pref->next)
        if (static_cast<vrkatom*>(pref->pRef)->pname == pname)
            return true;
    return false;
}

// One list of the merge: the inherited free items, the inherited named items
// that the own list does not name, then the own items. The new list owns its
// items: copies of the inherited ones, the own ones taken from the own list.
// *pboWhole turns false when memory left an option out of the list or the
// text; the list is still returned, so that every option has one owner.
olist* _ctrlMergeList(const olist* plistInherited, olist* plistOwn, ochar* pcharText, bool* pboWhole)
{
    olist* plist = _ctrlOptionList();
    if (plist == nullptr) {
        *pboWhole = false;
        return nullptr;
    }
    const char* pnameMisc = vrktaskTokenName(TOKEN_LOADOPT_MISC);
    // prefMoved: the own list's item whose option moves rather than is copied.
    auto take = [&](vrkatom* patom, olistRefItem* prefMoved) {
        vrkatom* patomItem = prefMoved == nullptr ? vrkatomClone(patom) : patom;
        olistRefItem* pitem = patomItem != nullptr ? olistCreateRefItem(plist, OLIST_REF_OWNED, patomItem) : nullptr;
        if (pitem == nullptr) {
            if (prefMoved == nullptr)
                vrkatomDestroy(patomItem);
            *pboWhole = false;
            return;
        }
        olistAppend(plist, pitem);
        if (prefMoved != nullptr)
            prefMoved->usRefFlags = static_cast<uint16_t>(prefMoved->usRefFlags & ~OLIST_REF_OWNED);
        if (ocharAppend(pcharText, patomItem->value.pchar) != 0 || ocharAppendChar(pcharText, ' ') != 0)
            *pboWhole = false;
    };
    if (plistInherited != nullptr)
        for (auto* pref = static_cast<olistRefItem*>(plistInherited->pitemTop); pref != nullptr; pref = pref->next)
            if (static_cast<vrkatom*>(pref->pRef)->pname == pnameMisc)
                take(static_cast<vrkatom*>(pref->pRef), nullptr);
    if (plistInherited != nullptr && plistOwn != nullptr)
        for (auto* pref = static_cast<olistRefItem*>(plistInherited->pitemTop); pref != nullptr; pref = pref->next) {
            auto* patom = static_cast<vrkatom*>(pref->pRef);
            if (patom->pname != pnameMisc && !_ctrlListHasName(plistOwn, patom->pname))
                take(patom, nullptr);
        }
    if (plistOwn != nullptr)
        for (auto* pref = static_cast<olistRefItem*>(plistOwn->pitemTop); pref != nullptr; pref = pref->next) {
            // An item the own list owns moves; one it only refers to is copied.
            bool boOwned = (pref->usRefFlags & OLIST_REF_OWNED) != 0;
            take(static_cast<vrkatom*>(pref->pRef), boOwned ? pref : nullptr);
        }
    return plist;
}

} // namespace

uint32_t _vrkcontrolMergeLoadOption(vrkcontrol*, vrktask* ptask)
{
    vrkatom* patomInherited =
        ptask->ptaskOwner != nullptr ? vrktaskInheritedAtom(ptask->ptaskOwner, TOKEN_LOADOPT_DATA) : nullptr;
    vrkatom* patomOwn = vrktaskOwnAtom(ptask, TOKEN_LOADOPT_DATA);
    olist* aplistInherited[2] = {nullptr, nullptr};
    if (patomInherited != nullptr) {
        aplistInherited[0] = patomInherited->value.aplist[0];
        aplistInherited[1] = patomInherited->value.aplist[1];
    }

    // An option left out would change how the file loads: the merge is whole
    // or the step fails.
    bool boWhole = true;
    if (vrkatom* patomFormat = vrktaskRemoveAtom(ptask, vrktaskTokenName(TOKEN_LOADOPT_FORMAT))) {
        // The SELECT's own options replace what it would inherit.
        vrkatomDestroy(vrktaskRemoveAtom(ptask, vrktaskTokenName(TOKEN_LOADOPT_DATA)));
        patomFormat->pname = vrktaskTokenName(TOKEN_LOADOPT_DATA);
        patomOwn = ctrlAdd(ptask, patomFormat) ? patomFormat : nullptr;
        boWhole = patomOwn != nullptr;
        patomInherited = patomOwn;
        aplistInherited[0] = aplistInherited[1] = nullptr;
    }

    vrkatom* patomText = vrktaskOwnAtom(ptask, TOKEN_LOADOPT);
    if (patomText == nullptr) {
        patomText = vrkatomCreateDoubleChar(vrktaskTokenName(TOKEN_LOADOPT), nullptr, nullptr, nullptr, nullptr);
        if (!ctrlAdd(ptask, patomText)) {
            patomText = nullptr;
            boWhole = false;
        }
    }

    if (patomOwn != nullptr && patomInherited != nullptr) {
        for (int i = 0; i < 2; i++) {
            ochar* pcharText = ocharCreate(CTRL_LOADOPT_ROOM, OCHAR_CCSID_850);
            olist* plistNew = nullptr;
            if (pcharText != nullptr)
                plistNew = _ctrlMergeList(aplistInherited[i], patomOwn->value.aplist[i], pcharText, &boWhole);
            else
                boWhole = false;
            if (plistNew == nullptr) {
                ocharDestroy(pcharText);
                continue;
            }
            if (patomText != nullptr) {
                ocharDestroy(patomText->value.apchar[i]);
                patomText->value.apchar[i] = pcharText;
            } else {
                ocharDestroy(pcharText);
            }
            if (patomOwn->value.aplist[i] != nullptr)
                olistDestroy(patomOwn->value.aplist[i]);
            patomOwn->value.aplist[i] = plistNew;
        }
        if (patomText != nullptr) {
            omsgsDebug("Merge Load Opt:\n TS Opt:\n");
            if (patomText->value.apchar[0] != nullptr)
                ocharTrace(patomText->value.apchar[0], 0);
            omsgsDebug("Part Opt:\n");
            if (patomText->value.apchar[1] != nullptr)
                ocharTrace(patomText->value.apchar[1], 0);
        }
    }
    return boWhole ? 0 : orcNoMemory(VRKCONTROL_RC_MEMORY, "MERGING THE LOAD OPTIONS");
}
