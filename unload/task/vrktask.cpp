// The task tree. Each task guards its atom dictionary with a reader-writer
// lock: during the run step a writer thread may add the OUTPUT_LIST atom of a
// SELECT while other threads look options up in the same task, and an
// insertion can rehash the dictionary under a reader's feet.
#include "vrktask.h"

#include "oassert.h"
#include "ofail.h"
#include "ochaine.h"
#include "odict.h"
#include "olist.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "ostack.h"
#include "vrk3token.h"
#include "vrkatom.h"

#include <cstdlib>

// Builds and searches a tree of tasks. Each task maps name pointers to atoms and may hold a chain
// of sub-tasks, and an option missing from a task is sought by following ptaskOwner upwards. Those
// owner links are set when a sub-task or a whole chain is attached, so inherited look-ups work
// only after that. Cloning and destruction descend the tree through the item procedures given to
// the chain. The flag and chain functions take no lock themselves; vrktaskLock and vrktaskUnlock
// offer callers a separate mutex for that.
OMSGS_MODULE("$TASK", "$TASKD");

namespace {
// Holds the read side of a task's atom lock for one scope, so early returns release it too. It
// covers the dictionary only, not later use of an atom pointer taken from it.
struct _taskRead
{
    pthread_rwlock_t* plock;
    explicit _taskRead(vrktask* ptask) : plock(&ptask->rwlockAtoms) { pthread_rwlock_rdlock(plock); }
    ~_taskRead() { pthread_rwlock_unlock(plock); }
    // A copy would unlock the same lock a second time.
    _taskRead(const _taskRead&) = delete;
    _taskRead& operator=(const _taskRead&) = delete;
};
// Exclusive counterpart of _taskRead. The lock cannot be upgraded or nested: code inside this
// scope must call odictLoad directly, because vrktaskGetAtom on the same task would wait for the
// lock its own thread holds.
struct _taskWrite
{
    pthread_rwlock_t* plock;
    explicit _taskWrite(vrktask* ptask) : plock(&ptask->rwlockAtoms) { pthread_rwlock_wrlock(plock); }
    ~_taskWrite() { pthread_rwlock_unlock(plock); }
    _taskWrite(const _taskWrite&) = delete;
    _taskWrite& operator=(const _taskWrite&) = delete;
};
} // namespace

static void _taskDestroyAtom(void* patom)
{
    vrkatomDestroy(static_cast<vrkatom*>(patom));
}

// The name pointer is stored, not copied, and later serves for comparison by address, so it must
// be the interned one and outlive the task.
vrktask* vrktaskCreateNamed(const char* pname)
{
    // Zeroed memory gives the task no owner, no sub-task chain, no deferred messages and no flags.
    vrktask* ptask = static_cast<vrktask*>(std::calloc(1, sizeof(vrktask)));
    if (ptask == nullptr)
        return nullptr;
    ptask->pname = pname;
    ptask->pdictAtom = odictCreate(40, 80);
    if (ptask->pdictAtom == nullptr) {
        // Neither lock exists yet, so the record is simply freed; vrktaskDestroy would destroy
        // locks that were never made.
        std::free(ptask);
        return nullptr;
    }
    // From here on the dictionary owns its atoms, and destroying it destroys them.
    odictSetDestroyProc(ptask->pdictAtom, _taskDestroyAtom);
    // Made with the task, so no two threads can race to create it.
    pthread_mutex_init(&ptask->mutex, nullptr);
    ptask->boMutexInit = 1;
    pthread_rwlock_init(&ptask->rwlockAtoms, nullptr);
    return ptask;
}

// The stack's entries are heap blocks of their own, so they are freed one by one before the stack
// that points to them.
static void _taskFreeDefered(ostack* pstack)
{
    if (pstack == nullptr)
        return;
    for (uint32_t ul = 0; ul < ostackGetCount(pstack); ul++)
        std::free(ostackGetAt(pstack, ul));
    ostackDestroy(pstack);
}

void vrktaskDestroy(vrktask* ptask)
{
    if (ptask == nullptr)
        return;
    // Recursive: the chain calls vrktaskChaineDestroy for its items, which brings each sub-task
    // back here. No other thread may still use the task, since its locks go as well.
    ochaineDestroy(ptask->pchaineSubTask);
    odictDestroy(ptask->pdictAtom);
    _taskFreeDefered(ptask->pstackDefered);
    pthread_mutex_destroy(&ptask->mutex);
    pthread_rwlock_destroy(&ptask->rwlockAtoms);
    std::free(ptask);
}

void* vrktaskChaineClone(ochaine* pchaine, void* ptask)
{
    (void)pchaine;
    // Passing 1 makes the copy deep at each level, so cloning a chain copies the whole tree below
    // it.
    return vrktaskClone(static_cast<vrktask*>(ptask), 1);
}

void vrktaskChaineDestroy(ochaine* pchaine, void* ptask)
{
    (void)pchaine;
    vrktaskDestroy(static_cast<vrktask*>(ptask));
}

static ochaine* _taskCreateChaine()
{
    return ochaineCreate(0, vrktaskChaineClone, vrktaskChaineDestroy);
}

// Any failure destroys the partial copy and returns none, leaving the source as it was. Only an
// iDeep of exactly 1 copies sub-tasks; 2, for example, gives the same shallow copy as 0.
vrktask* vrktaskClone(vrktask* ptaskSource, int iDeep)
{
    OASSERT(ptaskSource != nullptr);
    vrktask* pcopy = vrktaskCreateNamed(ptaskSource->pname);
    if (pcopy == nullptr)
        return nullptr;
    if (ptaskSource->pchaineSubTask != nullptr && iDeep == 1) {
        pcopy->pchaineSubTask = ochaineClone(ptaskSource->pchaineSubTask);
        if (pcopy->pchaineSubTask == nullptr) {
            vrktaskDestroy(pcopy);
            return nullptr;
        }
    }
    {
        // Only the source needs locking, since no other thread knows the copy yet.
        _taskRead lock(ptaskSource);
        odictCursor cursor;
        uintptr_t ulKey = 0;
        uintptr_t ulValue = 0;
        for (odictCursorInit(&cursor, ptaskSource->pdictAtom); odictCursorGet(&cursor, &ulKey, &ulValue);
             odictCursorNext(&cursor)) {
            if (ulValue == 0) // a removed atom
                continue;
            vrkatom* patom = vrkatomClone(reinterpret_cast<vrkatom*>(ulValue));
            // Until the store succeeds the new atom belongs to nobody, so it is destroyed
            // separately; those stored before go with the copy's dictionary.
            if (patom == nullptr || odictStore(pcopy->pdictAtom, ulKey, reinterpret_cast<uintptr_t>(patom)) == 0) {
                vrkatomDestroy(patom);
                odictCursorDestroy(&cursor);
                vrktaskDestroy(pcopy);
                return nullptr;
            }
        }
        odictCursorDestroy(&cursor);
    }
    pcopy->ulFlags = ptaskSource->ulFlags;
    return pcopy;
}

// The key is the address of the name, not its text: an equal string at another address finds
// nothing. The lock is released on return, so an atom may be destroyed only when no other thread
// still uses its pointer.
vrkatom* vrktaskGetAtom(vrktask* ptask, const char* pname)
{
    _taskRead lock(ptask);
    return reinterpret_cast<vrkatom*>(odictLoad(ptask->pdictAtom, reinterpret_cast<uintptr_t>(pname)));
}

vrkatom* vrktaskDetermineAtom(vrktask* ptask, const char* pname)
{
    // The nearest atom wins, and each task is locked only for its own look-up, never two at once.
    for (; ptask != nullptr; ptask = ptask->ptaskOwner) {
        vrkatom* patom = vrktaskGetAtom(ptask, pname);
        if (patom != nullptr)
            return patom;
    }
    return nullptr;
}

// Differs from vrktaskDetermineAtom in where it stops. If a task's owner has no sub-task chain,
// that owner is not searched, even when it holds the atom.
vrkatom* vrktaskFindAtom(vrktask* ptask, const char* pname)
{
    while (ptask != nullptr) {
        vrkatom* patom = vrktaskGetAtom(ptask, pname);
        if (patom != nullptr)
            return patom;
        // An owner without sub-task chain (PARMLIB adopting GLOBAL) ends the walk.
        if (ptask->ptaskOwner == nullptr || ptask->ptaskOwner->pchaineSubTask == nullptr)
            return nullptr;
        ptask = ptask->ptaskOwner;
    }
    return nullptr;
}

const char* vrktaskTokenName(int iToken)
{
    OASSERT(iToken >= 0 && iToken < TOKEN_SLOTS);
    return gapnameTotalToken[iToken];
}

vrkatom* vrktaskOwnAtom(vrktask* ptask, int iToken)
{
    return vrktaskGetAtom(ptask, vrktaskTokenName(iToken));
}

vrkatom* vrktaskInheritedAtom(vrktask* ptask, int iToken)
{
    return vrktaskDetermineAtom(ptask, vrktaskTokenName(iToken));
}

static ochar* _taskText(const vrkatom* patom)
{
    // The type is tested before the union is read, so an atom of another type counts as no text.
    return patom != nullptr && vrkatomGetType(patom) == AT_OCHAR ? patom->value.pchar : nullptr;
}

ochar* vrktaskOwnText(vrktask* ptask, int iToken)
{
    return _taskText(vrktaskOwnAtom(ptask, iToken));
}

ochar* vrktaskInheritedText(vrktask* ptask, int iToken)
{
    return _taskText(vrktaskInheritedAtom(ptask, iToken));
}

// The default applies only when no atom is found; a stored 0 is returned as 0. No type test is
// made here, so the slot must be that of an integer option.
int32_t vrktaskInheritedInt(vrktask* ptask, int iToken, int32_t iDefault)
{
    vrkatom* patom = vrktaskInheritedAtom(ptask, iToken);
    return patom != nullptr ? static_cast<int32_t>(vrkatomGetValue(patom)) : iDefault;
}

vrktask* vrktaskFirstSubTask(vrktask* ptask, int iToken)
{
    vrktaskCursor cursor;
    vrktaskCursorInit(&cursor, ptask, vrktaskTokenName(iToken), 1);
    return vrktaskCursorGet(&cursor);
}

static void _taskReportDuplicate(const vrkatom* patom)
{
    omsgsFMTEDO(vrku010i, patom->sFirstLine, patom->sFirstColumn, patom->sLastLine, patom->sLastColumn);
    omsgsFMTEDO(vrku031e, tokenPrintName(patom->pname));
    omsgsDebug("Duplicate Atom discarded %s\n", tokenPrintName(patom->pname));
}

// Stores the atom unless its name is taken; false for a duplicate (reported)
// or when the entry cannot be allocated.
// 0; VRKTASK_RC_DUPLICATE after its message, or VRKTASK_RC_NO_MEMORY.
[[nodiscard]] static uint32_t _taskStore(vrktask* ptask, vrkatom* patom)
{
    uintptr_t ulKey = reinterpret_cast<uintptr_t>(patom->pname);
    bool boDuplicate;
    bool boStored = false;
    {
        // The test and the store share one write lock, so two threads adding the same name cannot
        // both find it free.
        _taskWrite lock(ptask);
        boDuplicate = odictLoad(ptask->pdictAtom, ulKey) != 0;
        if (!boDuplicate)
            boStored = odictStore(ptask->pdictAtom, ulKey, reinterpret_cast<uintptr_t>(patom)) != 0;
    }
    if (boDuplicate) {
        // Reported after the lock is released, so look-ups do not wait for message output. Only
        // the refused atom is read, which is still the caller's.
        _taskReportDuplicate(patom);
        return VRKTASK_RC_DUPLICATE;
    }
    return boStored ? 0 : VRKTASK_RC_NO_MEMORY;
}

uint32_t vrktaskAddAtom(vrktask* ptask, vrkatom* patom)
{
    if (patom == nullptr)
        return 0;
    return _taskStore(ptask, patom);
}

// The list is used up whatever the result, and a refused atom does not stop the ones after it.
// With three atoms of which the second is a duplicate, the first and third are stored and
// VRKTASK_RC_DUPLICATE is returned.
uint32_t vrktaskAddAtomListRef(vrktask* ptask, olist* plist)
{
    if (plist == nullptr)
        return 0;
    uint32_t ulRc = 0;
    for (olistRefItem* pitem = static_cast<olistRefItem*>(plist->pitemTop); pitem != nullptr; pitem = pitem->next) {
        vrkatom* patom = static_cast<vrkatom*>(pitem->pRef);
        // The task takes the atom whatever becomes of it: the list must not
        // release it with its items.
        pitem->usRefFlags &= static_cast<uint16_t>(~OLIST_REF_OWNED);
        if (patom == nullptr)
            continue;
        if (patom->ulAtomType == AT_TASKCHAINE) {
            ochaine* pchaine = patom->value.pchaine;
            // The atom gives up the chain first, because the atom is destroyed below while the
            // chain lives on in the task or is destroyed separately.
            vrkatomSetOwned(patom, 0);
            if (vrktaskSetSubTaskChaine(ptask, pchaine) != 0) {
                ulRc = VRKTASK_RC_DUPLICATE;
                ochaineDestroy(pchaine); // refused and owned by nobody else
            }
            vrkatomDestroy(patom);
            continue;
        }
        if (uint32_t ulStore = _taskStore(ptask, patom); ulStore != 0) {
            // Running out of memory outweighs a duplicate.
            if (ulRc != VRKTASK_RC_NO_MEMORY)
                ulRc = ulStore;
            vrkatomDestroy(patom);
        }
    }
    olistDestroy(plist);
    return ulRc;
}

// The key stays in the dictionary with value 0. Look-ups then see no atom and the name can be
// added again, but cursor walks must skip zero values, as the clone and the trace do.
vrkatom* vrktaskRemoveAtom(vrktask* ptask, const char* pnameAtom)
{
    OASSERT(pnameAtom != nullptr);
    uintptr_t ulKey = reinterpret_cast<uintptr_t>(pnameAtom);
    _taskWrite lock(ptask);
    vrkatom* patom = reinterpret_cast<vrkatom*>(odictLoad(ptask->pdictAtom, ulKey));
    if (patom != nullptr)
        (void)odictStore(ptask->pdictAtom, ulKey, 0); // the key exists: a replacement never allocates; 0 is absent
    return patom;
}

// The nearest value wins, not the highest: with none in the SELECT, 8 in its UNLOAD and 12 in
// GLOBAL the result is 8.
int32_t vrktaskDetermineMaxRc(vrktask* ptask)
{
    OASSERT(ptask != nullptr);
    const char* pnameMaxRc = gapnameTotalToken[TOKEN_MAXRC];
    for (; ptask != nullptr; ptask = ptask->ptaskOwner) {
        vrkatom* patom = vrktaskGetAtom(ptask, pnameMaxRc);
        if (patom != nullptr)
            return patom->value.i;
    }
    return 4;
}

// The chain links lie in the task record itself, so the sub-task must not sit in another chain
// when it is added.
uint32_t vrktaskAddSubTask(vrktask* ptask, vrktask* psub)
{
    if (ptask->pchaineSubTask == nullptr && (ptask->pchaineSubTask = _taskCreateChaine()) == nullptr)
        return orcNoMemory(VRKTASK_RC_NO_MEMORY, "ADDING A SUBTASK");
    ochaineAppend(ptask->pchaineSubTask, psub);
    psub->ptaskOwner = ptask;
    return 0;
}

uint32_t vrktaskSetSubTaskChaine(vrktask* ptask, ochaine* pchaine)
{
    // Tested before the null check, so a task that has a chain refuses even an empty request.
    if (ptask->pchaineSubTask != nullptr) {
        omsgsDebug("Dublicate subtask chaine task:%p chaine:%p\n", static_cast<void*>(ptask),
                   static_cast<void*>(pchaine));
        return VRKTASK_RC_DUPLICATE;
    }
    if (pchaine == nullptr)
        return 0;
    ptask->pchaineSubTask = pchaine;
    // The items still carry the owner they had before; without this pass, inherited look-ups would
    // not reach this task.
    for (vrktask* psub = static_cast<vrktask*>(pchaine->pitemTop); psub != nullptr; psub = psub->next)
        psub->ptaskOwner = ptask;
    return 0;
}

ochaine* vrktaskGetSubTasks(vrktask* ptask)
{
    return ptask->pchaineSubTask;
}

uint32_t vrktaskSortSubTask(vrktask* ptask, int (*procCompare)(const void*, const void*))
{
    if (ptask->pchaineSubTask != nullptr)
        if (ochaineSort(ptask->pchaineSubTask, procCompare) != 0)
            return orcNoMemory(VRKTASK_RC_NO_MEMORY, "SORTING SUBTASKS");
    return 0;
}

vrktask* vrktaskGetFirstNonDB2Select(vrktask* ptaskUnload)
{
    OASSERT(ptaskUnload != nullptr);
    OASSERT(ptaskUnload->pchaineSubTask != nullptr);
    for (vrktask* psub = static_cast<vrktask*>(ptaskUnload->pchaineSubTask->pitemTop); psub != nullptr;
         psub = psub->next)
        if ((psub->ulFlags & VRKTASK_F_UNSUPPORTED) == 0)
            return psub;
    return nullptr;
}

// A plain read-modify-write of the shared flag word: threads changing flags of one task must
// serialise, or one change can be lost. Clearing 0x8 in 0x9 leaves 0x1.
static void _taskSetFlag(vrktask* ptask, uint32_t ulFlag, int boOn)
{
    if (boOn)
        ptask->ulFlags |= ulFlag;
    else
        ptask->ulFlags &= ~ulFlag;
}

void vrktaskSetInvalid(vrktask* ptask, int boOn)
{
    _taskSetFlag(ptask, VRKTASK_F_INVALID, boOn);
}

void vrktaskSetDb2Allowed(vrktask* ptask, int boOn)
{
    _taskSetFlag(ptask, VRKTASK_F_DB2_ALLOWED, boOn);
}

void vrktaskSetUnsupportedSelect(vrktask* ptask, int boOn)
{
    _taskSetFlag(ptask, VRKTASK_F_UNSUPPORTED, boOn);
}

void vrktaskSetUnloadPhysique(vrktask* ptask, int boOn)
{
    _taskSetFlag(ptask, VRKTASK_F_PHYSICAL, boOn);
}

int vrktaskIsInvalid(const vrktask* ptask)
{
    return (ptask->ulFlags & VRKTASK_F_INVALID) != 0;
}

int vrktaskIsDb2Allowed(const vrktask* ptask)
{
    return (ptask->ulFlags & VRKTASK_F_DB2_ALLOWED) != 0;
}

int vrktaskIsDb2Select(const vrktask* ptask)
{
    return (ptask->ulFlags & (VRKTASK_F_DB2_FORCED | VRKTASK_F_UNSUPPORTED)) != 0;
}

// Not the opposite of vrktaskIsDb2Select: a task with only the invalid flag, 0x1, is neither.
int vrktaskIsNativeSelect(const vrktask* ptask)
{
    return (ptask->ulFlags & (VRKTASK_F_INVALID | VRKTASK_F_DB2_FORCED | VRKTASK_F_UNSUPPORTED)) == 0;
}

// From the sub-task on, the first whose name is the tag, or none.
static vrktask* _taskSkipTo(vrktask* psub, const char* pnameTag)
{
    // Names are compared by address, which is enough because they are interned.
    while (psub != nullptr && psub->pname != pnameTag)
        psub = psub->next;
    return psub;
}

// Considers direct sub-tasks only, neither the start task nor deeper levels. The cursor stands on
// the first match at once, so read it with vrktaskCursorGet before advancing.
void vrktaskCursorInit(vrktaskCursor* pcursor, vrktask* ptaskStart, const char* pnameTag, int iDirection)
{
    OASSERT(pcursor != nullptr);
    OASSERT(ptaskStart != nullptr);
    OASSERT(pnameTag != nullptr);
    (void)iDirection; // every caller walks forwards
    pcursor->pnameTag = pnameTag;
    pcursor->ptaskCurrent = ptaskStart->pchaineSubTask != nullptr
                                ? _taskSkipTo(static_cast<vrktask*>(ptaskStart->pchaineSubTask->pitemTop), pnameTag)
                                : nullptr;
}

vrktask* vrktaskCursorGet(vrktaskCursor* pcursor)
{
    return pcursor->ptaskCurrent;
}

vrktask* vrktaskCursorNext(vrktaskCursor* pcursor)
{
    // The next link is read from the current task, which must therefore still exist and be in the
    // chain. At the end, further calls keep returning none.
    if (pcursor->ptaskCurrent != nullptr)
        pcursor->ptaskCurrent = _taskSkipTo(pcursor->ptaskCurrent->next, pcursor->pnameTag);
    return pcursor->ptaskCurrent;
}

// Independent of the atom lock: holding it does not stop look-ups or additions of atoms. The same
// thread must not take it twice.
void vrktaskLock(vrktask* ptask)
{
    pthread_mutex_lock(&ptask->mutex);
}

void vrktaskUnlock(vrktask* ptask)
{
    pthread_mutex_unlock(&ptask->mutex);
}

void vrktaskTraceMsgsService(vrktask* ptask, const char* pzcSelector)
{
    if (ptask == nullptr || pzcSelector == nullptr)
        return;
    omsgsTraceTo(pzcSelector, "%s\n", tokenPrintName(ptask->pname));
    omsgsTraceTo(pzcSelector, "Pointer: %p \n", static_cast<void*>(ptask));
    omsgsTraceTo(pzcSelector, "Owner: %p \n", static_cast<void*>(ptask->ptaskOwner));
    if (ptask->pdictAtom == nullptr) {
        omsgsTraceTo(pzcSelector, "Vide\n");
    } else {
        omsgsTraceTo(pzcSelector, "DICTIONNAIRE : \n");
        // Held for the atom walk only and released before the sub-tasks are dumped, each of which
        // locks its own dictionary.
        _taskRead lock(ptask);
        odictCursor cursor;
        int iEntry = 0;
        uintptr_t ulValue = 0;
        for (odictCursorInit(&cursor, ptask->pdictAtom); odictCursorGet(&cursor, nullptr, &ulValue);
             odictCursorNext(&cursor)) {
            if (ulValue == 0) // a removed atom
                continue;
            const vrkatom* patom = reinterpret_cast<const vrkatom*>(ulValue);
            omsgsTraceTo(pzcSelector, "Entry %i   NAME : %s\n", ++iEntry, tokenPrintName(patom->pname));
            vrkatomPrintServices(patom, pzcSelector);
        }
        odictCursorDestroy(&cursor);
    }
    if (ptask->pchaineSubTask != nullptr) {
        int iSub = 0;
        for (vrktask* psub = static_cast<vrktask*>(ptask->pchaineSubTask->pitemTop); psub != nullptr;
             psub = psub->next) {
            omsgsTraceTo(pzcSelector, "SUBTASK %p|%i\n", static_cast<void*>(ptask), ++iSub);
            vrktaskTraceMsgsService(psub, pzcSelector);
        }
    } else {
        omsgsTraceTo(pzcSelector, "\nNO SUBTASKS \n");
    }
    omsgsTraceTo(pzcSelector, "END SUBTASK %p\n", static_cast<void*>(ptask));
}
