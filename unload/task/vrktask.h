// Subsystem task/ — the task model: keyword names, atoms, tasks, output items,
// the parser binding. Uses the base library.
//
// The task tree: PARMLIB, GLOBAL, UNLOAD, DATABASE, SELECT, BACKUP, BACKUPCAT
// and ECSTASK nodes, each owning a dictionary of atoms keyed by the interned
// atom name and a chain of sub-tasks. An option is looked up in the task and
// then up its owners. The tree is built by one thread; during the run step
// writer threads may add atoms to a SELECT while others look atoms up, so the
// dictionary is guarded by a reader-writer lock of the task.
#pragma once

#include <cstdint>
#include <pthread.h>

struct ochar;
struct odict;
struct ochaine;
struct olist;
struct ostack;
struct vrkatom;

// Flag word.
constexpr uint32_t VRKTASK_F_INVALID = 0x1;     // failed its checks; later steps skip it
constexpr uint32_t VRKTASK_F_DB2_ALLOWED = 0x2; // DB2 may run this SELECT
constexpr uint32_t VRKTASK_F_DB2_FORCED = 0x4;
constexpr uint32_t VRKTASK_F_UNSUPPORTED = 0x8; // the direct reader cannot evaluate it
constexpr uint32_t VRKTASK_F_PHYSICAL = 0x10;   // physical unload

// The only failure word of the task module: a duplicate atom or sub-task chain.
// Bits of a SELECT's LOAD word: set by the control step, read by the LOAD
// generator.
constexpr uint32_t VRKRLOAD_F_REQUESTED = 0x40000000;
constexpr uint32_t VRKRLOAD_F_NULL_BEFORE = 0x20000000; // indicator before the value
constexpr uint32_t VRKRLOAD_F_NULL_AFTER = 0x10000000;  // indicator after the value

constexpr uint32_t VRKTASK_RC_DUPLICATE = 0x0103A002;
constexpr uint32_t VRKTASK_RC_NO_MEMORY = 0x0103C004; // the sub-task chain could not be made

struct vrktask
{
    vrktask* next; // chain links first: a task is the item of its owner's chain
    vrktask* prev;
    vrktask* ptaskOwner;
    const char* pname;
    odict* pdictAtom;        // interned name -> atom, owned with the atoms
    ochaine* pchaineSubTask; // none until the first sub-task
    uint32_t ulFlags;
    ostack* pstackDefered;        // deferred messages of a SELECT text, or none
    pthread_mutex_t mutex;        // serialises changes made by several threads
    int boMutexInit;              // 1: the mutex exists (it is made with the task)
    pthread_rwlock_t rwlockAtoms; // look-ups read, additions and removals write
};

// Walks the sub-tasks of one name.
struct vrktaskCursor
{
    const char* pnameTag;
    vrktask* ptaskCurrent; // none at the end
};

// A new empty task with the interned name; none when memory runs out.
vrktask* vrktaskCreateNamed(const char* pname);
// Destroys the sub-tasks, the atoms, any deferred messages and the record. A
// task that sits in a chain must be removed from it first.
void vrktaskDestroy(vrktask* ptask);
// A copy of the atoms and flags; with deep exactly 1 also of the sub-task tree.
// The copy has no owner, no deferred messages and a lock of its own.
vrktask* vrktaskClone(vrktask* ptaskSource, int iDeep);
// Item procedures of sub-task chains.
void* vrktaskChaineClone(ochaine* pchaine, void* ptask);
void vrktaskChaineDestroy(ochaine* pchaine, void* ptask);

// Atoms. Names are interned; none is a name of its own.
vrkatom* vrktaskGetAtom(vrktask* ptask, const char* pname);
// In the task, then up the owner line (PARMLIB once GLOBAL is adopted).
vrkatom* vrktaskDetermineAtom(vrktask* ptask, const char* pname);
// Up the owner line, stopping below an owner without sub-task chain.
vrkatom* vrktaskFindAtom(vrktask* ptask, const char* pname);

// Look-ups by keyword slot (an index of gapnameTotalToken). "Own" looks at the
// task alone, "inherited" at the task and then up its owners, as
// vrktaskDetermineAtom does. A text is the ochar of a character atom: none
// when the atom is absent or holds another type.
const char* vrktaskTokenName(int iToken);
vrkatom* vrktaskOwnAtom(vrktask* ptask, int iToken);
vrkatom* vrktaskInheritedAtom(vrktask* ptask, int iToken);
ochar* vrktaskOwnText(vrktask* ptask, int iToken);
ochar* vrktaskInheritedText(vrktask* ptask, int iToken);
// The value of an inherited integer option, iDefault when it is absent.
int32_t vrktaskInheritedInt(vrktask* ptask, int iToken, int32_t iDefault);
// The first sub-task of the keyword, or none.
vrktask* vrktaskFirstSubTask(vrktask* ptask, int iToken);
// Stores the atom under its name: 0. A name the task holds already gives
// VRKU010I and VRKU031E and VRKTASK_RC_DUPLICATE, no room for it
// VRKTASK_RC_NO_MEMORY; the atom then stays the caller's.
[[nodiscard]] uint32_t vrktaskAddAtom(vrktask* ptask, vrkatom* patom);
// Moves every atom of a reference list into the task and destroys the list:
// a task-chain atom installs its chain as the sub-tasks; a duplicate is
// reported and destroyed, and so is one the task has no room for. 0,
// VRKTASK_RC_NO_MEMORY when memory ran out for any, else VRKTASK_RC_DUPLICATE
// when any was refused.
[[nodiscard]] uint32_t vrktaskAddAtomListRef(vrktask* ptask, olist* plist);
// Detaches and returns the atom of the name (the caller owns it), or none.
vrkatom* vrktaskRemoveAtom(vrktask* ptask, const char* pnameAtom);
// The nearest MAXRC up the owner line, 4 without one.
int32_t vrktaskDetermineMaxRc(vrktask* ptask);

// Sub-tasks. Appends the sub-task and makes the task its owner: 0, or
// VRKTASK_RC_NO_MEMORY after VRK0666F when the chain could not be made (the sub-task stays
// the caller's).
[[nodiscard]] uint32_t vrktaskAddSubTask(vrktask* ptask, vrktask* psub);
// Installs a whole chain and owns it; refused (VRKTASK_RC_DUPLICATE, nothing
// taken over) when the task has a chain already.
[[nodiscard]] uint32_t vrktaskSetSubTaskChaine(vrktask* ptask, ochaine* pchaine);
ochaine* vrktaskGetSubTasks(vrktask* ptask);
// The comparison gets the addresses of two sub-task pointers. 0, or
// VRKTASK_RC_NO_MEMORY after VRK0666F (the order is unchanged).
[[nodiscard]] uint32_t vrktaskSortSubTask(vrktask* ptask, int (*procCompare)(const void*, const void*));
// The first sub-task without flag 8, or none.
vrktask* vrktaskGetFirstNonDB2Select(vrktask* ptaskUnload);

// Flags: non-zero sets, zero clears.
void vrktaskSetInvalid(vrktask* ptask, int boOn);
void vrktaskSetDb2Allowed(vrktask* ptask, int boOn);
void vrktaskSetUnsupportedSelect(vrktask* ptask, int boOn);
void vrktaskSetUnloadPhysique(vrktask* ptask, int boOn);
int vrktaskIsInvalid(const vrktask* ptask);
int vrktaskIsDb2Allowed(const vrktask* ptask);
int vrktaskIsDb2Select(const vrktask* ptask);    // flag 4 or 8
int vrktaskIsNativeSelect(const vrktask* ptask); // none of flags 1, 4, 8

// Cursor over the sub-tasks named pnameTag, from the first (direction 1).
void vrktaskCursorInit(vrktaskCursor* pcursor, vrktask* ptaskStart, const char* pnameTag, int iDirection);
vrktask* vrktaskCursorGet(vrktaskCursor* pcursor);
vrktask* vrktaskCursorNext(vrktaskCursor* pcursor);

void vrktaskLock(vrktask* ptask);
void vrktaskUnlock(vrktask* ptask);

// The task dump as raw trace text under a selector (nothing for none).
void vrktaskTraceMsgsService(vrktask* ptask, const char* pzcSelector);

// "TASK :" and the dump under the calling module's trace selector (a module
// that declares OMSGS_MODULE).
#define vrktaskTrace(ptask) \
    do { \
        if (gpzcFileTrace.load(std::memory_order_relaxed) != nullptr) { \
            vrktask* ptaskTraced_ = (ptask); \
            omsgsTraceBis(ptaskTraced_ != nullptr ? "TASK :\n" : "TASK : NULL\n"); \
            const char* pzcWord_ = gpzcFileTrace.load(std::memory_order_relaxed); \
            if (pzcWord_ != nullptr && ptaskTraced_ != nullptr) \
                vrktaskTraceMsgsService(ptaskTraced_, pzcWord_); \
        } \
    } while (0)
