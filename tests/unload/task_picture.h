// A picture of a task tree that tells two trees apart by their content alone,
// without addresses: each task's name, its atoms in name order with their
// values (texts, numbers, the sizes of lists and sets), then its sub-tasks.
#pragma once

#include "obf.h"
#include "ochaine.h"
#include "ochar.h"
#include "odict.h"
#include "olist.h"
#include "vrkatom.h"
#include "vrktask.h"

#include <map>
#include <string>

// The CCSID follows the quoted text, so equal bytes under different code pages differ: a T in 850
// gives 'T'/850.
inline std::string textPicture(const ochar* pchar)
{
    if (pchar == nullptr)
        return "(none)";
    // The length comes from iSizeUsed, so zero bytes within the text are kept and no terminator is
    // needed.
    return "'" + std::string(ocharGetBuffer(pchar), static_cast<size_t>(pchar->iSizeUsed)) + "'/" +
           std::to_string(pchar->usCCSID);
}

// Only the item count is shown; two lists of equal length look alike whatever they hold.
inline std::string listPicture(const olist* plist)
{
    return plist == nullptr ? "(none)" : "[" + std::to_string(plist->iItemCount) + "]";
}

inline std::string atomPicture(const vrkatom* patom)
{
    const vrkatomValue& v = patom->value;
    // The type number leads, so a short 1 and an integer 1 give different pictures.
    std::string s = std::to_string(patom->ulAtomType) + " ";
    switch (patom->ulAtomType) {
    case AT_BYTE: return s + std::to_string(v.uc);
    case AT_SHORT: return s + std::to_string(v.us);
    case AT_INTEGER: return s + std::to_string(v.i);
    case AT_LONGLONG: return s + std::to_string(v.ll);
    case AT_CHAR: return s + v.c;
    case AT_TYPE: return s + std::to_string(v.ai[0]) + "," + std::to_string(v.ai[1]);
    case AT_TRISHORT:
        return s + std::to_string(v.aus[0]) + "," + std::to_string(v.aus[1]) + "," + std::to_string(v.aus[2]);
    case AT_OCHAR: return s + textPicture(v.pchar);
    case AT_DIM: return s + textPicture(v.dim.pchar) + "," + std::to_string(v.dim.ulWord);
    case AT_DBLCHAR: return s + textPicture(v.apchar[0]) + "," + textPicture(v.apchar[1]);
    case AT_OLIST: return s + listPicture(v.plist);
    case AT_DBLLIST: return s + listPicture(v.aplist[0]) + "," + listPicture(v.aplist[1]);
    case AT_OCHAINE:
    case AT_TASKCHAINE:
        return s + (v.pchaine == nullptr ? "(none)" : "[" + std::to_string(v.pchaine->iItemCount) + "]");
    case AT_OBF: return s + (v.pbf == nullptr ? "(none)" : std::to_string(obfGetNbSet(v.pbf)));
    // Other types show only whether a pointer is set, since an address would differ between equal
    // trees.
    default: return s + (v.pv == nullptr ? "(none)" : "*");
    }
}

inline std::string taskPicture(vrktask* ptask, int iDepth = 0)
{
    if (ptask == nullptr)
        return "(no task)\n";
    std::string s(static_cast<size_t>(iDepth) * 2, ' ');
    s += std::string("task ") + (ptask->pname != nullptr ? ptask->pname : "?") + "\n";
    // Collected in a map first so that the lines come out by name, whatever order the cursor
    // delivers them in.
    std::map<std::string, std::string> atoms;
    odictCursor cursor;
    odictCursorInit(&cursor, ptask->pdictAtom);
    for (uintptr_t ulKey, ulValue; odictCursorGet(&cursor, &ulKey, &ulValue); odictCursorNext(&cursor))
        atoms[reinterpret_cast<const char*>(ulKey)] = atomPicture(reinterpret_cast<const vrkatom*>(ulValue));
    odictCursorDestroy(&cursor);
    for (const auto& [name, picture] : atoms)
        s += std::string(static_cast<size_t>(iDepth) * 2, ' ') + name + ": " + picture + "\n";
    // Sub-tasks stay in chain order, so the same sub-tasks in another order give another picture.
    // Each level indents by two more spaces.
    if (ochaine* pchaine = vrktaskGetSubTasks(ptask))
        for (auto* psub = static_cast<vrktask*>(pchaine->pitemTop); psub != nullptr; psub = psub->next)
            s += taskPicture(psub, iDepth + 1);
    return s;
}
