// Backup handle: opening from a BACKUP or BACKUPCAT task, closing, the look-ups
// on the image's tablespaces, the start handshake with the table-part threads
// and the page buffers. Opening reads the options once, in the creating
// thread; the handle is then shared read-only by the sessions, apart from what
// its mutex guards.
#include "vrkbk.h"
#include "vrkbk_int.h"
#include "vrkbkdll.h"
#include "vrkstage.h"

#include "oassert.h"
#include "obf.h"
#include "ochar.h"
#include "ocnvft.h"
#include "odict.h"
#include "olist.h"
#include "ofail.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "vrk3config.h"
#include "vrk3token.h"
#include "vrk3tools.h"
#include "vrk3udb.h"
#include "vrkatom.h"
#include "vrktask.h"
#include "vrkts.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>

// Builds, queries and releases the handle through which a backup image is read. Creation runs in
// three stages, each only if the one before returned 0: options are taken from the task, the image
// is validated, then buffers, candidate lists and session stacks are sized from what validation
// found. One destroy function undoes any partly built handle, relying on the zeroed allocation and
// on flags that tell which semaphores and mutexes exist. Lookups scan the image's tablespace
// table, while vrkbkInit must run before tokens can pass between the posting and waiting sides of
// the start handshake.
OMSGS_MODULE("$BCK", "$BCKD");

namespace {

// Installation defaults of the options that the PARMLIB task normally holds.
constexpr int32_t BCK_DEFAULT_PTK009 = 1;
constexpr int32_t BCK_DEFAULT_PTK010 = 0;
constexpr int32_t BCK_DEFAULT_BUFSIZE = 0x400000;
constexpr char BCK_DEFAULT_TSM[] = "libtadsm.a";
constexpr char BCK_DEFAULT_XBSA[] = "libxbsa.a";
constexpr char BCK_DEFAULT_STAGEDIR[] = "/tmp";

constexpr char BCK_EXTERNAL_SECTION[] = "backup";
constexpr char BCK_EXTERNAL_TS[] = "tablespaceid";
constexpr char BCK_EXTERNAL_TABLE[] = "tableid";

// A present atom wins even when its value is 0, so an option whose default is 1 can be switched
// off explicitly.
int32_t _bkInteger(const vrkatom* patom, int32_t iDefault)
{
    return patom != nullptr ? patom->value.i : iDefault;
}

// The text of a string atom, or the default.
const char* _bkText(const vrkatom* patom, const char* pzcDefault)
{
    // Only a missing atom, string or buffer selects the default; an empty string that is present
    // is returned as it is.
    if (patom == nullptr || patom->value.pchar == nullptr || patom->value.pchar->data.pcBuffer == nullptr)
        return pzcDefault;
    return ocharGetBuffer(patom->value.pchar);
}

// A value of the external parameters that is a non-empty string of digits.
bool _bkExternalDigits(const char* pzcKey)
{
    ochar* pchar = configGetExternalParam(BCK_EXTERNAL_SECTION, pzcKey);
    // The size test comes first, so an empty value is refused without reaching the digit test.
    // Digits alone do not prove that the number fits an id; vrkbkDetermineType checks the range
    // when it converts the tablespace value.
    return pchar != nullptr && pchar->iSizeUsed > 0 && toolsIsdigitStr(ocharGetBuffer(pchar), pchar->iSizeUsed);
}

void _bkDestroyBufferListItem(void* pbuf)
{
    std::free(pbuf);
}

// Each flag covers everything set up under it, so a handle whose preparation stopped early skips
// what was never initialised. The second flag stands for both end stacks together, which is why
// _bkPrepare sets it only once the pair is complete.
void _bkStacksDelete(pbk* pbk)
{
    if (pbk->boStartInit) {
        othreadSemDelete(&pbk->semStart);
        ostackDelete(&pbk->stackStart);
        pthread_mutex_destroy(&pbk->semStart.mutex);
    }
    if (pbk->boStacksInit) {
        othreadSemDelete(&pbk->semEndedSessions);
        ostackDelete(&pbk->stackEndedSessions);
        pthread_mutex_destroy(&pbk->semEndedSessions.mutex);
        othreadSemDelete(&pbk->semEndedUnstaging);
        ostackDelete(&pbk->stackEndedUnstaging);
        pthread_mutex_destroy(&pbk->semEndedUnstaging.mutex);
    }
}

// A stack of n slots with its in-process semaphore.
bool _bkStackInit(pthreadsem* psem, ostack* pstack, uint32_t ulSlots)
{
    // Either both parts exist on return or neither does: when the semaphore fails, the stack made
    // just before is deleted again. Callers can therefore raise their flag on true and have
    // nothing to undo on false.
    if (ostackInit(pstack, ulSlots) == 0)
        return false;
    if (othreadSemInit(psem, 0, 0) != 0) {
        ostackDelete(pstack);
        return false;
    }
    return true;
}

// A storage library that lacks an entry is refused by the loader without a
// message; the run says which library and which entry.
[[nodiscard]] uint32_t _bkLoadStorage(pbk* pbk, const char* pzcLibrary)
{
    return _vrkbkMissingEntry(vrkbkDllLoad(&pbk->pbkDll, pzcLibrary), pzcLibrary);
}

// The storage source of step 6 of the opening.
[[nodiscard]] uint32_t _bkBindStorage(pbk* pbk, vrktask* ptask)
{
    // The source is chosen in the order USE, LOAD, FROM, and the first one present decides. All
    // three must stand on the task itself, whereas the library names behind USE may be inherited,
    // so an installation can set them once.
    vrkatom* patomUse = vrktaskOwnAtom(ptask, TOKEN_USE);
    if (patomUse != nullptr) {
        // Any USE value other than TSM takes the XBSA branch. The flag is read again in
        // _bkPrepare, where it helps decide whether sessions run in child processes; with LOAD or
        // FROM it stays 0.
        pbk->boUseTsm = patomUse->value.i == EBCDIC_TSM;
        const char* pzcLibrary = pbk->boUseTsm ? _bkText(vrktaskInheritedAtom(ptask, TOKEN_TSM), BCK_DEFAULT_TSM)
                                               : _bkText(vrktaskInheritedAtom(ptask, TOKEN_XBSA), BCK_DEFAULT_XBSA);
        OMSGS_TRACE("Storage library of USE %s: %s\n", pbk->boUseTsm ? "TSM" : "XBSA", pzcLibrary);
        return _bkLoadStorage(pbk, pzcLibrary);
    }
    vrkatom* patomLoad = vrktaskOwnAtom(ptask, TOKEN_LOAD);
    if (patomLoad != nullptr) {
        const char* pzcLibrary = _bkText(patomLoad, "");
        OMSGS_TRACE("Storage library of LOAD: %s\n", pzcLibrary);
        return _bkLoadStorage(pbk, pzcLibrary);
    }
    vrkatom* patomFrom = vrktaskOwnAtom(ptask, TOKEN_FROM);
    if (patomFrom != nullptr && patomFrom->value.plist != nullptr && patomFrom->value.plist->iItemCount > 0) {
        OMSGS_TRACE("Image files from %d directories\n", patomFrom->value.plist->iItemCount);
        vrkbkdllDskLoad(&pbk->pbkDll);
        return 0;
    }
    return VRKBK_RC_NO_SOURCE;
}

// Sessions wanted: SESSIONS, else PARALLELISM, of the task itself; without
// either, the sessions that wrote the image, which wrote at least one image
// object each.
int32_t _bkSessionsWanted(pbk* pbk, vrktask* ptask)
{
    // SESSIONS hides PARALLELISM completely, even when its value is below 1; such a value is
    // raised to 1 rather than passed on to the next source.
    vrkatom* patom = vrktaskOwnAtom(ptask, TOKEN_SESSIONS);
    if (patom == nullptr)
        patom = vrktaskOwnAtom(ptask, TOKEN_PARALLELISM);
    if (patom != nullptr)
        return patom->value.i < 1 ? 1 : patom->value.i;
    // The header count is big-endian and is capped by the number of image objects: 4 sessions in
    // the header with 2 objects give 2. A count of 0 becomes 1, so the result is at least 1 on
    // every path, which the array and stack sizes in _bkPrepare depend on.
    uint32_t ulSessions = get_be32(obytes(pbk->bmh.psqluvbmh_v7, VRKBK_MEDIA_HEADER_SIZE), BMH_SESSIONS);
    uint32_t ulObjects = pbk->iObjectsInBackup > 0 ? static_cast<uint32_t>(pbk->iObjectsInBackup) : 1;
    if (ulSessions > ulObjects) {
        OMSGS_TRACE("Media header names %u sessions for %u image objects\n", ulSessions, ulObjects);
        ulSessions = ulObjects;
    }
    return ulSessions < 1 ? 1 : static_cast<int32_t>(ulSessions);
}

// Steps 3 to 10 of the opening, on a handle that the caller releases on failure.
[[nodiscard]] uint32_t _bkReadOptions(pbk* pbk, vrktask* ptask)
{
    // With the default of 1 this flag is on unless the option is explicitly 0.
    if (_bkInteger(vrktaskInheritedAtom(ptask, TOKEN_PTK009), BCK_DEFAULT_PTK009) != 0)
        pbk->ulFlags |= VRKBK_F_USE_EMP;
    // This option implies the previous one: a 0 for PTK009 together with a 1 for PTK010 still sets
    // both flags.
    if (_bkInteger(vrktaskInheritedAtom(ptask, TOKEN_PTK010), BCK_DEFAULT_PTK010) != 0)
        pbk->ulFlags |= VRKBK_F_USE_EMP | VRKBK_F_DAT_EMP;
    // The presence of the atom counts, not its value. Both ids are checked here so that a
    // malformed one ends the opening instead of surfacing in a later look-up.
    if (vrktaskInheritedAtom(ptask, TOKEN_EXTERNAL) != nullptr) {
        pbk->ulFlags |= VRKBK_F_EXTERNAL_IDS;
        if (!_bkExternalDigits(BCK_EXTERNAL_TS) || !_bkExternalDigits(BCK_EXTERNAL_TABLE))
            return VRKBK_RC_EXTERNAL;
    }
    vrkatom* patomDbName = vrktaskInheritedAtom(ptask, TOKEN_DBNAME);
    if (patomDbName != nullptr && patomDbName->value.pchar != nullptr) {
        // The handle keeps its own copy, which vrkbkDestroyExtended releases independently of the
        // task.
        pbk->pcharDbName = ocharClone(patomDbName->value.pchar);
        if (pbk->pcharDbName == nullptr)
            return orcNoMemory(VRKBK_RC_MEMORY, "READING THE OPTIONS OF A BACKUP IMAGE");
    }
    uint32_t ulRc = _bkBindStorage(pbk, ptask);
    if (ulRc != 0)
        return ulRc;
    pbk->iCatalogColumnsExpected = 0;
    pbk->iCatalogColumnsLoaded = 0;
    if (ptask->pname == vrktaskTokenName(TOKEN_BACKUPCAT)) {
        pbk->ulFlags |= VRKBK_F_NEED_SYSBOOT;
        // For BACKUPCAT, CATN replaces the partition given by the caller, and a negative number
        // becomes 0. This has to happen before the session template is created, because the
        // template receives the partition number.
        vrkatom* patomCatn = vrktaskInheritedAtom(ptask, TOKEN_CATN);
        if (patomCatn != nullptr)
            pbk->iPartition = patomCatn->value.i < 1 ? 0 : patomCatn->value.i;
    }
    // Duplicated even when it is the constant default, so that the destroy function can free it
    // unconditionally.
    pbk->pzcStageDir = strdup(_bkText(vrktaskInheritedAtom(ptask, TOKEN_STAGEDIR), BCK_DEFAULT_STAGEDIR));
    if (pbk->pzcStageDir == nullptr)
        return orcNoMemory(VRKBK_RC_MEMORY, "READING THE OPTIONS OF A BACKUP IMAGE");
    // The template call reports through ulRc, which is 0 at this point, so its result becomes the
    // result of the whole step.
    pbk->pbkSessionTemplate = _vrkbkSessionCreateTemplate(pbk, static_cast<int16_t>(pbk->iPartition), ptask, &ulRc);
    return ulRc;
}

// Steps 12 to 17, after the validation.
[[nodiscard]] uint32_t _bkPrepare(pbk* pbk, vrktask* ptask)
{
    int32_t iBufSize = _bkInteger(vrktaskInheritedAtom(ptask, TOKEN_BUFSIZE), BCK_DEFAULT_BUFSIZE);
    if (iBufSize <= 0)
        iBufSize = BCK_DEFAULT_BUFSIZE;
    // The smaller of the option and the image's own buffer size wins, then the minimum is applied
    // last and may exceed both. With the default of 4194304 bytes and an image buffer of 1048576,
    // the result is 1048576, provided the minimum is not larger.
    pbk->iPageBufferSize = iBufSize < pbk->iImageBufferSize ? iBufSize : pbk->iImageBufferSize;
    if (pbk->iPageBufferSize < VRKBK_PAGE_BUFFER_MIN)
        pbk->iPageBufferSize = VRKBK_PAGE_BUFFER_MIN;

    // If only some of these can be created, the others stay in the handle and are released by
    // vrkbkDestroyExtended. The long object list gets no destroy callback, unlike the buffer and
    // candidate lists, so it does not own its items.
    pbk->plistBuffer = olistCreateRef(nullptr, _bkDestroyBufferListItem);
    pbk->pdictCandidat = odictCreate(30, 80);
    pbk->pdictCandidatLF = odictCreate(30, 80);
    pbk->pdictCandidatLOB = odictCreate(30, 80);
    pbk->plistCandidat = olistCreateRef(nullptr, _vrkbkDestroyCandidat);
    pbk->plistLongObj = olistCreateRef(nullptr, nullptr);
    if (pbk->plistBuffer == nullptr || pbk->pdictCandidat == nullptr || pbk->pdictCandidatLF == nullptr ||
        pbk->pdictCandidatLOB == nullptr || pbk->plistCandidat == nullptr || pbk->plistLongObj == nullptr)
        return orcFail(VRKBK_RC_MEMORY, vrku430e);

    pbk->iSessionsWanted = _bkSessionsWanted(pbk, ptask);

    const char* pzcCodeset = reinterpret_cast<const char*>(pbk->bmh.psqluvbmh_v7 + BMH_CODESET);
    pbk->usCcsid = ocnvftCodeSet2Ccsid(pzcCodeset);
    // A code set without a CCSID stops the opening here, before any session resources are
    // allocated.
    if (pbk->usCcsid == 0)
        return VRKBK_RC_STORAGE;

    pbkSession* ptemplate = pbk->pbkSessionTemplate;
    // Child processes need all three conditions: with TSM, 4 sessions wanted and a single image
    // object, the flag stays 0.
    ptemplate->boChild = pbk->boUseTsm && pbk->iSessionsWanted > 1 && pbk->iObjectsInBackup > 1;
    ptemplate->pShm = nullptr;
    // Zero can be a valid shared memory id, so -1 marks that there is none.
    ptemplate->iShmId = -1;

    // Both end stacks get two slots for each wanted session: 3 sessions give 6 slots.
    uint32_t ulSlots = 2 * static_cast<uint32_t>(pbk->iSessionsWanted);
    pbk->athreadSession =
        static_cast<pthread_t*>(std::calloc(static_cast<size_t>(pbk->iSessionsWanted), sizeof(pthread_t)));
    if (pbk->athreadSession == nullptr)
        return orcFail(VRKBK_RC_MEMORY, vrku430e);
    if (!_bkStackInit(&pbk->semEndedSessions, &pbk->stackEndedSessions, ulSlots))
        return orcNoMemory(VRKBK_RC_MEMORY, "PREPARING THE SESSIONS OF AN IMAGE");
    if (!_bkStackInit(&pbk->semEndedUnstaging, &pbk->stackEndedUnstaging, ulSlots)) {
        // The first pair is undone by hand because boStacksInit is still 0, so _bkStacksDelete
        // would pass over it. The thread array needs no such care, since the destroy function
        // frees it in any case.
        othreadSemDelete(&pbk->semEndedSessions);
        ostackDelete(&pbk->stackEndedSessions);
        pthread_mutex_destroy(&pbk->semEndedSessions.mutex);
        return orcNoMemory(VRKBK_RC_MEMORY, "PREPARING THE SESSIONS OF AN IMAGE");
    }
    pbk->boStacksInit = 1;
    OMSGS_TRACE("Backup of partition %d: CCSID %u, %d sessions wanted, %d image objects, page buffers of %d bytes%s\n",
                pbk->iPartition, pbk->usCcsid, pbk->iSessionsWanted, pbk->iObjectsInBackup, pbk->iPageBufferSize,
                ptemplate->boChild ? ", sessions in child processes" : "");
    return 0;
}

// The entry of a tablespace id, or none.
const pbkLOTCursor* _bkFindId(const pbk* pbk, int16_t sId)
{
    if (pbk->pLOT == nullptr)
        return nullptr;
    // The table has no stored length: an entry whose iType is not positive ends it, so every real
    // entry must have a positive type.
    for (const pbkLOTCursor* pentry = pbk->pLOT; pentry->iType > 0; pentry++)
        if (pentry->sId == sId)
            return pentry;
    return nullptr;
}

struct PbkRelease
{
    void operator()(pbk* p) const { vrkbkDestroyExtended(p); }
};

} // namespace

// ---------------------------------------------------------------------------

pbk* vrkbkCreateExtended(vrktask* ptask, int32_t iPartition, uint32_t* pulRc)
{
    // On success the caller owns the handle and must end it with vrkbkDestroyExtended; on failure
    // the result is null and *pulRc holds the reason.
    OASSERT(ptask != nullptr && pulRc != nullptr);
    *pulRc = 0;
    vrkbkInitModule();
    // Owned until it is whole: a failure, or an exception that a caller
    // above catches, releases all it holds. No thread uses it before.
    std::unique_ptr<pbk, PbkRelease> pbkNew(static_cast<pbk*>(std::calloc(1, sizeof(pbk))));
    if (pbkNew == nullptr) {
        *pulRc = orcFail(VRKBK_RC_MEMORY, vrku430e);
        return nullptr;
    }
    pbkNew->iPartition = iPartition;
    // Initialised before anything that can fail, because vrkbkDestroyExtended destroys this mutex
    // without asking a flag.
    pthread_mutex_init(&pbkNew->mutexStageDir, nullptr);
    pbkNew->iComprState = VRKBK_COMPR_NONE;
    ochaineInit(&pbkNew->chainePoolCb, sizeof(POOL_CB), nullptr, nullptr);
    uint32_t ulRc = _bkReadOptions(pbkNew.get(), ptask);
    if (ulRc == 0) {
        // The last argument is 0 for BACKUPCAT, whose options set the flag tested here, and 1
        // otherwise.
        ulRc = _vrkbkValidateInit(pbkNew.get(), (pbkNew->ulFlags & VRKBK_F_NEED_SYSBOOT) ? 0 : 1);
        if (ulRc == 0)
            ulRc = _bkPrepare(pbkNew.get(), ptask);
    }
    OMSGS_TRACE("vrkbkCreateExtended partition %d: rc 0x%x\n", pbkNew->iPartition, ulRc);
    *pulRc = ulRc;
    // On failure the owning pointer still holds the handle and destroys it as the function
    // returns.
    return ulRc == 0 ? pbkNew.release() : nullptr;
}

// Accepts null and a handle abandoned at any stage of creation. No thread may still use the
// handle, as its semaphores and mutexes disappear here.
void vrkbkDestroyExtended(pbk* pbk)
{
    if (pbk == nullptr)
        return;
    _bkStacksDelete(pbk);
    std::free(pbk->athreadSession);
    if (pbk->pbfSelectedTs != nullptr)
        obfDestroy(pbk->pbfSelectedTs);
    if (pbk->plistCandidat != nullptr)
        olistDestroy(pbk->plistCandidat);
    if (pbk->plistLongObj != nullptr)
        olistDestroy(pbk->plistLongObj);
    for (odict* pdict : {pbk->pdictCandidat, pbk->pdictCandidatLF, pbk->pdictCandidatLOB})
        if (pdict != nullptr)
            odictDestroy(pdict);
    if (pbk->plistBuffer != nullptr)
        olistDestroy(pbk->plistBuffer);
    _vrkbkSessionDestroyTemplate(pbk->pbkSessionTemplate);
    _vrkbkFreeImageState(pbk);
    std::free(pbk->bmh.psqluvbmh_v7);
    std::free(pbk->compr.pInfo);
    if (pbk->pcharDbName != nullptr)
        ocharDestroy(pbk->pcharDbName);
    // Runs while the stage directory's name and mutex still exist; both are released right after
    // it.
    vrkstageRemoveRunDir(pbk);
    pthread_mutex_destroy(&pbk->mutexStageDir);
    std::free(pbk->pzcStageDir);
    // Unlike the stage directory mutex, this one exists only if vrkbkInit was called.
    if (pbk->boMutexInit)
        pthread_mutex_destroy(&pbk->mutex);
    std::free(pbk);
}

// The name must match exactly, including case. The 0 returned on failure is not a distinct marker,
// so callers have to test *pulRc before using the id.
int16_t vrkbkDetermineId(pbk* pbk, const char* pzcTbspaceName, uint32_t* pulRc)
{
    *pulRc = 0;
    if (pbk->pLOT != nullptr)
        for (const pbkLOTCursor* pentry = pbk->pLOT; pentry->iType > 0; pentry++)
            if (std::strcmp(pentry->acName, pzcTbspaceName) == 0)
                return pentry->sId;
    *pulRc = orcFail(VRKBK_RC_TS_NOT_FOUND, vrku450i, pzcTbspaceName);
    return 0;
}

// With external ids in force the argument is ignored and the configured tablespace id is looked up
// instead. The result is -1 both for an unusable id and for one that the image does not list.
int32_t vrkbkDetermineType(pbk* pbk, int16_t sTbspaceId)
{
    if (pbk->ulFlags & VRKBK_F_EXTERNAL_IDS) {
        ochar* pchar = configGetExternalParam(BCK_EXTERNAL_SECTION, BCK_EXTERNAL_TS);
        int32_t iId = -1;
        if (pchar != nullptr) {
            const char* pc = ocharGetBuffer(pchar);
            auto [pEnd, ec] = std::from_chars(pc, pc + pchar->iSizeUsed, iId);
            // The whole text must be consumed and the number must fit int16_t: 32767 is accepted,
            // while 32768 gives -1 instead of wrapping to a negative id in the cast below.
            if (ec != std::errc() || pEnd != pc + pchar->iSizeUsed || iId > INT16_MAX)
                iId = -1;
        }
        if (iId < 0)
            return -1;
        sTbspaceId = static_cast<int16_t>(iId);
    }
    const pbkLOTCursor* pentry = _bkFindId(pbk, sTbspaceId);
    return pentry != nullptr ? pentry->iType : -1;
}

// The id must be one that the image lists, which the assertion demands. External ids are not
// applied here, so the caller has to pass the id that is really meant.
uint32_t vrkbkDeterminepoolCbFlag(pbk* pbk, int16_t sTbspaceId)
{
    const pbkLOTCursor* pentry = _bkFindId(pbk, sTbspaceId);
    OASSERT(pentry != nullptr);
    // An image without the tablespace's control record (a damaged one) leaves
    // the flags unknown: the object table is then looked for where flags 0
    // put it, and a page found elsewhere is rejected by its own checks.
    if (pentry->pPoolCb == nullptr) {
        OMSGS_TRACE("Tablespace %d has no control block in the image\n", sTbspaceId);
        return 0;
    }
    return pentry->pPoolCb->ulFlags;
}

// ---------------------------------------------------------------------------
// Start handshake.

void vrkbkInit(pbk* pbk, int32_t n)
{
    // Repeated calls are harmless, since each part is set up once. The flags are tested without a
    // lock, so the first call must come before other threads use the handle. With n of 0 or less
    // only the mutex is prepared.
    if (!pbk->boMutexInit) {
        pthread_mutex_init(&pbk->mutex, nullptr);
        pbk->boMutexInit = 1;
    }
    if (n > 0 && !pbk->boStartInit) {
        if (_bkStackInit(&pbk->semStart, &pbk->stackStart, static_cast<uint32_t>(n))) {
            pbk->boStartInit = 1;
            pbk->ulStartFailure = 0;
        } else if (pbk->ulStartFailure == 0) {
            // Only the first failure is reported and kept for the posting and waiting sides. A
            // later call may try again, and success clears it.
            pbk->ulStartFailure = orcNoMemory(VRKBK_RC_MEMORY, "PREPARING THE START OF THE IMAGE READING");
        }
    }
}

uint32_t vrkbkPostStart(pbk* pbk, uint32_t ulToken)
{
    // Without a stack the caller gets the stored reason, or VRKBK_RC_START if vrkbkInit never
    // tried to create one.
    if (!pbk->boStartInit)
        return pbk->ulStartFailure != 0 ? pbk->ulStartFailure : VRKBK_RC_START;
    // The token travels inside the pointer value itself, so nothing is allocated or freed;
    // vrkbkWaitStart reverses the casts.
    othreadStackPost(&pbk->semStart, &pbk->stackStart, reinterpret_cast<void*>(static_cast<uintptr_t>(ulToken)));
    return 0;
}

// The result is either a posted token or, when the stack does not exist, the code for that
// failure; both share the same return value.
uint32_t vrkbkWaitStart(pbk* pbk)
{
    // Nobody could post a token: the waiter ends with the reason at once.
    if (!pbk->boStartInit)
        return pbk->ulStartFailure != 0 ? pbk->ulStartFailure : VRKBK_RC_START;
    int32_t iErr = 0;
    void* pv = othreadStackWait(&pbk->semStart, &pbk->stackStart, &iErr);
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pv));
}

// ---------------------------------------------------------------------------
// Page buffers.

pbkBuffer* _vrkbkBufferCreate(uint32_t ulSize, uint32_t ulPageSize)
{
    OASSERT(ulPageSize > 0);
    // Rounds up to whole pages: 10000 bytes with 4096-byte pages give 3 pages and an area of
    // 12288. The sum is formed in 64 bits so that a size near the 32-bit limit cannot wrap.
    uint64_t ullPages = (uint64_t(ulSize) + ulPageSize - 1) / ulPageSize;
    uint64_t ullArea = ullPages * ulPageSize;
    // The capacity is kept as int32_t, so a larger page count is refused before it is used for the
    // allocation.
    if (ullPages > INT32_MAX)
        return nullptr;
    // The lists of the pages' rows, sized for pages full of the smallest
    // rows, come last: only what a list uses is ever touched.
    uint64_t ullRows = ullPages * vrktsRowsMax(ulPageSize);
    // Header, pages, verdicts and row lists share one block in that order, so a single free
    // releases them all. The memory is not cleared: pages, verdicts and rows hold no usable
    // content yet.
    auto* pbuf = static_cast<pbkBuffer*>(
        std::malloc(sizeof(pbkBuffer) + ullArea + ullPages * sizeof(pbkVerdict) + ullRows * sizeof(vrktsPageRow)));
    if (pbuf == nullptr)
        return nullptr;
    pbuf->next = nullptr;
    pbuf->prev = nullptr;
    pbuf->ulResult = 0;
    pbuf->iCapacity = static_cast<int32_t>(ullPages);
    pbuf->iNbPages = 0;
    pbuf->iKind = VRKBKBUFFER_F_PAGES;
    pbuf->pPages = reinterpret_cast<uint8_t*>(pbuf + 1);
    pbuf->pRead = pbuf->pPages;
    pbuf->boJudged = 0;
    // Page sizes are multiples of 8 (a marker holds no page): the verdicts
    // after the pages stay aligned.
    pbuf->pVerdict = reinterpret_cast<pbkVerdict*>(pbuf->pPages + ullArea);
    pbuf->pRows = reinterpret_cast<vrktsPageRow*>(pbuf->pVerdict + ullPages);
    return pbuf;
}

// A buffer cannot be copied byte by byte, because its pointers lead into its own block and the
// copy would point into the original. Only a null element is therefore accepted.
void* _vrkbkBufferClone(ochaine*, void* pbuf)
{
    OASSERT(pbuf == nullptr);
    return nullptr;
}

// One free is enough, as the pages, verdicts and rows lie in the same block as the header.
void _vrkbkBufferDestroy(ochaine*, void* pbuf)
{
    OASSERT(pbuf != nullptr);
    std::free(pbuf);
}
