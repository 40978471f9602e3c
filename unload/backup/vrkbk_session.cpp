// Backup sessions: the records exchanged with a storage source, the session
// template that the handle builds once from the backup options, the sessions
// made from it, and the request through which every storage call of a session
// goes. An in-process session owns copies of every record, so that its thread
// writes its own sequence; a child-process session owns only its data record
// and its shared memory.
#include "vrkbk.h"
#include "vrkbk_int.h"
#include "vrkbkdll.h"

#include "oassert.h"
#include "ochar.h"
#include "olist.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "vrk3token.h"
#include "vrk3tools.h"
#include "vrk3udb.h"
#include "vrkatom.h"
#include "vrktask.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Turns the backup options into one filled set of records and makes each session from it, by deep
// copy when the storage calls run in the session thread and by borrowed pointers when a child
// process makes them. The template must therefore exist before the first session and outlive the
// child sessions. Launch starts a session's thread, and requests then go either straight to the
// library's functions or through shared memory. A reply keeps the storage library's code apart
// from a failure to get an answer, and _vrkbkReplyFailure turns either into one return code.
// Records start zeroed or with their borrowed pointers cleared, so a half-built set can be
// released by the same code as a full one.
OMSGS_MODULE("$BCK", "$BCKD");

namespace {

// The buffer option counts units of 32768 bytes: the minimum is 8 units and the default 128.
constexpr int64_t BCK_BUFFER_UNIT = 32768;
constexpr int64_t BCK_BUFFER_MIN = 262144;
constexpr int64_t BCK_BUFFER_DEFAULT = 4194304;

// A text in a buffer of at least ulSize bytes; none when memory is short.
char* _bkText(const char* pzc, size_t ulSize = 0)
{
    size_t ulLen = std::strlen(pzc);
    // calloc supplies the terminator and clears the spare room. That room matters where more than
    // the first text is used: the sequence starts as "0" and is rewritten up to PBK_SEQUENCE_SIZE,
    // and a child copies PBK_TIMESTAMP_SIZE bytes however short the time is.
    auto* pc = static_cast<char*>(std::calloc(ulLen + 1 > ulSize ? ulLen + 1 : ulSize, 1));
    if (pc != nullptr)
        std::memcpy(pc, pzc, ulLen);
    return pc;
}

const char* _bkAtomText(const vrkatom* patom)
{
    // A missing atom, string or buffer becomes an empty text, because _bkText takes the length of
    // what it is given without a test for null.
    if (patom == nullptr || patom->value.pchar == nullptr || patom->value.pchar->data.pcBuffer == nullptr)
        return "";
    return ocharGetBuffer(patom->value.pchar);
}

// Releases the records of a template or of an in-process session. The two
// records behind the initialisation output are the session's only for the
// built-in reader; a storage library keeps its own there.
void _bkFreeRecords(pbkSession* psession)
{
    // The image buffer hangs on the data record and has to go first. This function is not for
    // child sessions, whose records belong to the template and whose buffer is shared memory.
    if (psession->pData != nullptr)
        std::free(psession->pData->dataptr);
    std::free(psession->pData);
    std::free(psession->pRc);
    Init_input* pin = psession->pInitInput;
    // A filled reserve field marks the built-in reader. It is read before anything is freed, since
    // it decides who owns the records behind the output.
    auto* pinit = pin != nullptr ? static_cast<pbkInitInput*>(pin->reserve) : nullptr;
    if (psession->pInitOutput != nullptr) {
        if (pinit != nullptr) {
            std::free(psession->pInitOutput->vendor_session);
            std::free(psession->pInitOutput->pVendorCB);
        }
        std::free(psession->pInitOutput);
    }
    if (pin == nullptr)
        return;
    if (pinit != nullptr) {
        if (pinit->plistBkDirs != nullptr)
            olistDestroy(pinit->plistBkDirs);
        std::free(pinit);
    }
    DB2_info* pinfo = pin->DB2_session;
    if (pinfo != nullptr) {
        // Some of these may be null after a failed allocation, which free accepts.
        for (char* pzc : {pinfo->alias, pinfo->dbname, pinfo->action, pinfo->timestamp, pinfo->db2instance, pinfo->type,
                          pinfo->nodename, pinfo->sequence})
            std::free(pzc);
        std::free(pinfo);
    }
    std::free(pin);
}

// The initialisation output with the two sub-records that the built-in
// reader fills; false when memory is short.
bool _bkDiskOutput(Init_output* pout)
{
    pout->vendor_session = static_cast<Vendor_info*>(std::calloc(1, sizeof(Vendor_info)));
    auto* pdsk = static_cast<pbkDskFile*>(std::calloc(1, sizeof(pbkDskFile)));
    pout->pVendorCB = pdsk;
    // calloc would leave 0, which is a valid descriptor; -1 says that no file is open.
    if (pdsk != nullptr)
        pdsk->fd = -1;
    // Both results are tested only here, so one record may exist without the other. Callers set
    // pin->reserve beforehand, which lets _bkFreeRecords find and release it.
    return pout->vendor_session != nullptr && pdsk != nullptr;
}

// Gives an in-process session copies of the template's records. False when
// memory is short; what was made is the session's.
bool _bkCopyRecords(pbkSession* psession, const pbkSession* ptemplate, size_t ulBuffer)
{
    psession->pInitInput = static_cast<Init_input*>(std::malloc(sizeof(Init_input)));
    if (psession->pInitInput == nullptr)
        return false;
    *psession->pInitInput = *ptemplate->pInitInput;
    Init_input* pin = psession->pInitInput;
    // The structure copy brought over the template's pointers. They are cleared before the next
    // step that can fail, or releasing this session would free the template's records.
    pin->DB2_session = nullptr;
    pin->reserve = nullptr;
    const DB2_info* pinfoTemplate = ptemplate->pInitInput->DB2_session;
    auto* pinfo = static_cast<DB2_info*>(std::calloc(1, sizeof(DB2_info)));
    if (pinfo == nullptr)
        return false;
    pin->DB2_session = pinfo;
    pinfo->max_bytes_per_txn = pinfoTemplate->max_bytes_per_txn;
    pinfo->nodeNum = pinfoTemplate->nodeNum;
    pinfo->alias = _bkText(pinfoTemplate->alias);
    pinfo->dbname = _bkText("");
    pinfo->action = _bkText(pinfoTemplate->action);
    pinfo->timestamp = _bkText(pinfoTemplate->timestamp, PBK_TIMESTAMP_SIZE);
    pinfo->db2instance = _bkText(pinfoTemplate->db2instance);
    pinfo->type = _bkText(pinfoTemplate->type);
    pinfo->nodename = _bkText(pinfoTemplate->nodename);
    pinfo->sequence = _bkText("0", PBK_SEQUENCE_SIZE);
    // One test covers all eight texts; those that were made are already attached to the session
    // and go with it.
    if (pinfo->alias == nullptr || pinfo->dbname == nullptr || pinfo->action == nullptr ||
        pinfo->timestamp == nullptr || pinfo->db2instance == nullptr || pinfo->type == nullptr ||
        pinfo->nodename == nullptr || pinfo->sequence == nullptr)
        return false;
    psession->pInitOutput = static_cast<Init_output*>(std::calloc(1, sizeof(Init_output)));
    if (psession->pInitOutput == nullptr)
        return false;
    auto* pinitTemplate = static_cast<const pbkInitInput*>(ptemplate->pInitInput->reserve);
    if (pinitTemplate != nullptr) {
        auto* pinit = static_cast<pbkInitInput*>(std::calloc(1, sizeof(pbkInitInput)));
        if (pinit == nullptr)
            return false;
        // Attached before the steps that can fail, so that cleanup sees the built-in reader's
        // records as the session's own.
        pin->reserve = pinit;
        pinit->boCatalog = pinitTemplate->boCatalog;
        // The directory list is cloned because each session destroys its own.
        pinit->plistBkDirs = olistClone(pinitTemplate->plistBkDirs);
        if (pinit->plistBkDirs == nullptr || !_bkDiskOutput(psession->pInitOutput))
            return false;
    }
    psession->pRc = static_cast<Return_code*>(std::calloc(1, sizeof(Return_code)));
    psession->pData = static_cast<Data*>(std::calloc(1, sizeof(Data)));
    if (psession->pRc == nullptr || psession->pData == nullptr)
        return false;
    // Only the session gets a data buffer; the template's data record has none. The contents are
    // undefined until the first GET fills them.
    psession->pData->dataptr = static_cast<char*>(std::malloc(ulBuffer));
    return psession->pData->dataptr != nullptr;
}

// Fills the template's records from the task; 0 or the failure.
[[nodiscard]] uint32_t _bkTemplateRecords(pbkSession* ptemplate, int16_t sPartition, vrktask* ptask)
{
    pbk* pbk = ptemplate->pbkHandle;
    vrkatom* patomBuffer = vrktaskOwnAtom(ptask, TOKEN_BUFFER);
    int64_t llBuffer = BCK_BUFFER_DEFAULT;
    if (patomBuffer != nullptr) {
        // Widened before the multiplication: 100000 units are 3276800000 bytes, which an int32_t
        // cannot hold, and end as INT32_MAX. A value of 4 gives 131072 and is raised to 262144, as
        // are zero and negative values.
        llBuffer = int64_t(patomBuffer->value.i) * BCK_BUFFER_UNIT;
        if (llBuffer < BCK_BUFFER_MIN)
            llBuffer = BCK_BUFFER_MIN;
        if (llBuffer > INT32_MAX)
            llBuffer = INT32_MAX;
    }
    auto* pin = static_cast<Init_input*>(std::calloc(1, sizeof(Init_input)));
    auto* pinfo = static_cast<DB2_info*>(std::calloc(1, sizeof(DB2_info)));
    // Stored before the test so that the caller's cleanup frees it. pinfo is not attached yet and
    // has to be freed here by hand.
    ptemplate->pInitInput = pin;
    if (pin == nullptr || pinfo == nullptr) {
        std::free(pinfo);
        return VRKBK_RC_MEMORY;
    }
    pin->DB2_session = pinfo;

    vrkatom* patomDatabase = vrktaskOwnAtom(ptask, TOKEN_DATABASE);
    // The database is required. This code is returned without a message, as
    // _vrkbkSessionCreateTemplate prints one only for lack of memory.
    if (patomDatabase == nullptr)
        return VRKBK_RC_BAD_REQUEST;
    pinfo->alias = _bkText(_bkAtomText(patomDatabase));
    pinfo->dbname = _bkText("");
    pinfo->action = _bkText("R");
    char acTimestamp[PBK_TIMESTAMP_SIZE] = "";
    vrkatom* patomTaken = vrktaskOwnAtom(ptask, TOKEN_TAKEN);
    if (patomTaken != nullptr)
        std::snprintf(acTimestamp, sizeof acTimestamp, "%" PRId64, patomTaken->value.ll);
    // Without a time in the task the text stays empty, but the buffer still has its full size.
    pinfo->timestamp = _bkText(acTimestamp, PBK_TIMESTAMP_SIZE);
    vrkatom* patom = vrktaskInheritedAtom(ptask, TOKEN_INSTANCE_NAME);
    OASSERT(patom != NULL);
    pinfo->db2instance = _bkText(_bkAtomText(patom));
    pinfo->type = _bkText(vrktaskOwnAtom(ptask, TOKEN_TABLESPACE) != nullptr ? "3" : "0");
    vrkatom* patomUse = vrktaskOwnAtom(ptask, TOKEN_USE);
    const char* pzcNode = "";
    // The node name is passed on only when the task names TSM as the storage; otherwise it is
    // empty.
    if (patomUse != nullptr && patomUse->value.i == EBCDIC_TSM)
        pzcNode = _bkAtomText(vrktaskOwnAtom(ptask, TOKEN_TSMNODE));
    pinfo->nodename = _bkText(pzcNode);
    // The cast loses nothing, since llBuffer was held between BCK_BUFFER_MIN and INT32_MAX above.
    pinfo->max_bytes_per_txn = static_cast<int32_t>(llBuffer);
    pinfo->sequence = _bkText("0", PBK_SEQUENCE_SIZE);
    pinfo->nodeNum = sPartition;
    if (pinfo->alias == nullptr || pinfo->dbname == nullptr || pinfo->action == nullptr ||
        pinfo->timestamp == nullptr || pinfo->db2instance == nullptr || pinfo->type == nullptr ||
        pinfo->nodename == nullptr || pinfo->sequence == nullptr)
        return VRKBK_RC_MEMORY;

    vrkatom* patomSessions = vrktaskOwnAtom(ptask, TOKEN_SESSIONS);
    int32_t iSessions = patomSessions != nullptr ? patomSessions->value.i : 0;
    // Held to 1 through 65535 before the cast, which would otherwise turn 65536 into 0 sessions. A
    // missing option gives 1.
    pin->num_sessions = static_cast<uint16_t>(iSessions < 1 ? 1 : iSessions > UINT16_MAX ? UINT16_MAX : iSessions);

    ptemplate->pInitOutput = static_cast<Init_output*>(std::calloc(1, sizeof(Init_output)));
    ptemplate->pRc = static_cast<Return_code*>(std::calloc(1, sizeof(Return_code)));
    ptemplate->pData = static_cast<Data*>(std::calloc(1, sizeof(Data)));
    if (ptemplate->pInitOutput == nullptr || ptemplate->pRc == nullptr || ptemplate->pData == nullptr)
        return VRKBK_RC_MEMORY;

    // Image directories select the built-in reader: filling reserve here is what makes the copies
    // and the cleanup treat the output's sub-records as owned. An empty list is refused.
    vrkatom* patomFrom = vrktaskOwnAtom(ptask, TOKEN_FROM);
    if (patomFrom != nullptr) {
        if (patomFrom->value.plist == nullptr || patomFrom->value.plist->iItemCount < 1)
            return VRKBK_RC_BAD_REQUEST;
        auto* pinit = static_cast<pbkInitInput*>(std::calloc(1, sizeof(pbkInitInput)));
        if (pinit == nullptr)
            return VRKBK_RC_MEMORY;
        pin->reserve = pinit;
        pinit->boCatalog = (pbk->ulFlags & VRKBK_F_NEED_SYSBOOT) ? 1 : 0;
        // A clone, so the template does not depend on how long the task keeps its list.
        pinit->plistBkDirs = olistClone(patomFrom->value.plist);
        if (pinit->plistBkDirs == nullptr || !_bkDiskOutput(ptemplate->pInitOutput))
            return VRKBK_RC_MEMORY;
    }
    OMSGS_TRACE("Session template: %s.%s.%s node %d time '%s', buffer %d, %u sessions%s\n", pinfo->alias, pinfo->type,
                pinfo->db2instance, pinfo->nodeNum, pinfo->timestamp, pinfo->max_bytes_per_txn, pin->num_sessions,
                pin->reserve != nullptr ? ", image files" : "");
    return 0;
}

} // namespace

pbkSession* _vrkbkSessionCreateTemplate(pbk* pbk, int16_t sPartition, vrktask* ptask, uint32_t* pulRc)
{
    auto* ptemplate = static_cast<pbkSession*>(std::calloc(1, sizeof(pbkSession)));
    if (ptemplate == nullptr) {
        *pulRc = orcFail(VRKBK_RC_MEMORY, vrku430e);
        return nullptr;
    }
    ptemplate->pbkHandle = pbk;
    // 0 can be a real shared-memory identifier, so "none" has to be set explicitly after calloc.
    ptemplate->iShmId = -1;
    *pulRc = _bkTemplateRecords(ptemplate, sPartition, ptask);
    if (*pulRc != 0) {
        if (*pulRc == VRKBK_RC_MEMORY)
            omsgsFMTEDO(vrku430e);
        // Accepts a template that stopped at any step, because the fields not reached are still
        // null.
        _vrkbkSessionDestroyTemplate(ptemplate);
        return nullptr;
    }
    return ptemplate;
}

void _vrkbkSessionDestroyTemplate(pbkSession* ptemplate)
{
    if (ptemplate == nullptr)
        return;
    _bkFreeRecords(ptemplate);
    std::free(ptemplate);
}

pbkSession* _vrkbkSessionCreate(pbk* pbk, uint32_t* pulRc)
{
    *pulRc = 0;
    OASSERT(pbk->pbkSessionTemplate != NULL);
    const pbkSession* ptemplate = pbk->pbkSessionTemplate;
    auto* psession = static_cast<pbkSession*>(std::calloc(1, sizeof(pbkSession)));
    if (psession == nullptr) {
        *pulRc = VRKBK_RC_MEMORY;
        return nullptr;
    }
    psession->pbkHandle = pbk;
    // The running count serves as this session's index but is not advanced here. The caller has to
    // do that before making the next session, or two would share one thread slot.
    psession->iSession = pbk->iSessionsRunning;
    // Taken from the template, so the choice between child and thread must be settled there before
    // the first session is made.
    psession->boChild = ptemplate->boChild;
    psession->iShmId = -1;
    if (psession->boChild) {
        // The template's records serve the child, which copies them.
        psession->pInitInput = ptemplate->pInitInput;
        psession->pInitOutput = ptemplate->pInitOutput;
        psession->pRc = ptemplate->pRc;
        // The data record cannot be shared like the other three: its dataptr points into this
        // session's own shared memory, and its sizes belong to this session's GETs.
        psession->pData = static_cast<Data*>(std::calloc(1, sizeof(Data)));
        if (psession->pData == nullptr) {
            *pulRc = VRKBK_RC_MEMORY;
        } else if (_vrkbkCreateShmTsmSession(psession) == nullptr) {
            *pulRc = psession->ulResult;
        }
    } else if (!_bkCopyRecords(psession, ptemplate, static_cast<size_t>(pbk->iImageBufferSize))) {
        *pulRc = VRKBK_RC_MEMORY;
    }
    // Destroying works for a session that failed midway: a null pShm, an iShmId of -1 and a zero
    // pidChild each mean there is nothing to undo.
    if (*pulRc != 0) {
        _vrkbkSessionDestroy(psession);
        return nullptr;
    }
    return psession;
}

void _vrkbkSessionDestroy(pbkSession* psession)
{
    if (psession == nullptr)
        return;
    // A child session must not release the borrowed records, which other sessions and the template
    // still use. Its shared memory goes first, together with a child that is still running.
    if (psession->boChild) {
        _vrkbkDestroyShmTsmSession(psession);
        std::free(psession->pData); // its buffer lay in the shared memory
    } else {
        _bkFreeRecords(psession);
    }
    std::free(psession);
}

void _vrkbkSessionSetSequence(pbkSession* psession, int32_t iSequence)
{
    // The child's own record points its sequence at this shared text, so writing here is enough
    // for it to see the new number. An in-process session writes into its own copy.
    char* pzcSequence = psession->boChild ? (psession->pShm != nullptr ? psession->pShm->pzcSequence : nullptr)
                                          : psession->pInitInput->DB2_session->sequence;
    if (pzcSequence != nullptr)
        std::snprintf(pzcSequence, PBK_SEQUENCE_SIZE, "%i", iSequence);
    // For an in-process session the library reads this field directly. A child derives its own
    // obj_num from the shared text, and only when it handles INIT, so the sequence has to be set
    // before that request.
    psession->pData->obj_num = static_cast<uint32_t>(iSequence);
}

pbkReply _vrkbkSessionRequest(int32_t iKind, pbkSession* psession)
{
    // An unknown kind never reaches a child, whose loop would end on it.
    if (iKind != PBK_REQ_INIT && iKind != PBK_REQ_GET && iKind != PBK_REQ_END_COMMIT && iKind != PBK_REQ_END_ABORT &&
        iKind != PBK_REQ_TERMINATE)
        return {0, VRKBK_RC_BAD_REQUEST};
    // From here on the two ways differ in one respect: a child tries a failed INIT again after a
    // second, while an in-process session calls it once.
    if (psession->boChild)
        return _vrkbkTsmSessionRequest(iKind, psession);
    const pbkDllTable* pdll = &psession->pbkHandle->pbkDll;
    Init_output* pout = psession->pInitOutput;
    switch (iKind) {
    // The first member is the library's own code and the second stays 0, because the call was made
    // and answered.
    case PBK_REQ_INIT: return {pdll->procInit(pdll, psession->pInitInput, pout, psession->pRc), 0};
    // pVendorCB comes from the output record that INIT was given, so GET and both kinds of END
    // have to follow an INIT.
    case PBK_REQ_GET: return {pdll->procGet(pout->pVendorCB, psession->pData, psession->pRc), 0};
    case PBK_REQ_END_COMMIT: return {pdll->procEnd(SQLUV_COMMIT, pout->pVendorCB, pout, psession->pRc), 0};
    case PBK_REQ_END_ABORT: return {pdll->procEnd(SQLUV_ABORT, pout->pVendorCB, pout, psession->pRc), 0};
    default: return {0, 0}; // TERMINATE: nothing to end in the session thread
    }
}

// Meant for replies already known to have failed: it reports without testing iStorage for zero. A
// non-zero ulRc means that no storage code was obtained, so iStorage is then ignored.
uint32_t _vrkbkReplyFailure(const pbkSession* psession, const char* pzcAction, pbkReply reply)
{
    if (reply.ulRc == 0) {
        _vrkbkSessionReport(psession, pzcAction, reply.iStorage);
        // The built-in reader knows what it looked for: a newcomer's wrong
        // directory or time is named, not only the code.
        if (!psession->boChild && psession->pbkHandle->pbkDll.procInit == vrkbkdllDskSqluvint &&
            std::strcmp(pzcAction, "INIT") == 0 &&
            (reply.iStorage == VRKBKDLL_NOT_FOUND || reply.iStorage == VRKBKDLL_SEVERAL))
            vrkbkdllDskExplain(psession->pInitInput, reply.iStorage);
        return _vrkbkStorageCode(reply.iStorage);
    }
    // Returned without a further message: a child found dead is reported in _bkChildLost when it
    // is reaped, and a child that lacks memory at its start reports that itself.
    if (reply.ulRc == VRKBK_RC_CHILD_LOST || reply.ulRc == VRKBK_RC_MEMORY)
        return reply.ulRc;
    // The message's number is the code itself, as it always was shown.
    _vrkbkReportCall(psession, pzcAction, static_cast<int32_t>(reply.ulRc));
    return reply.ulRc;
}

void _vrkbkSessionReport(const pbkSession* psession, const char* pzcAction, int32_t iCode)
{
    // For a child session these are the template's records, so the template must still exist when
    // a failure is reported.
    const DB2_info* pinfo = psession->pInitInput->DB2_session;
    vrkbkReportStorage(pinfo->db2instance, pinfo->nodeNum, pzcAction, iCode);
}

void _vrkbkReportCall(const pbkSession* psession, const char* pzcAction, int32_t iCode)
{
    const DB2_info* pinfo = psession->pInitInput->DB2_session;
    omsgsFMTEDO(vrku443e, pinfo->db2instance, pinfo->nodeNum, pzcAction, iCode);
}

uint32_t _vrkbkSessionLaunch(pbkSession* psession, void* (*procBody)(void*))
{
    pbk* pbk = psession->pbkHandle;
    // The index selects the thread's slot in an array used for iSessionsWanted sessions; one
    // beyond it would write outside.
    OASSERT(pbk->athreadSession != nullptr && psession->iSession >= 0 && psession->iSession < pbk->iSessionsWanted);
    // The thread receives the session itself, not a copy, so the session must not be destroyed
    // while the thread runs.
    int iErr = pthread_create(&pbk->athreadSession[psession->iSession], nullptr, procBody, psession);
    if (iErr != 0) {
        // No thread: nothing posts its start-up token or its end, so nobody
        // may wait for either.
        return orcFail(VRKBK_RC_START, vrku359e, VRKBK_RC_START, toolsGetError(iErr));
    }
    if (psession->boChild) {
        int32_t iErrWait = 0;
        // Waits until _vrkbkInitTsmSession, which the thread body has to call, posts its token. It
        // posts once whether the start succeeded or not, so child sessions launched one after
        // another also start one after another. The result of the start is not known here: 0 means
        // only that the thread was created.
        othreadSemWait(&pbk->semStartup, &pbk->chaineStartup, &iErrWait);
        if (iErrWait != 0)
            OMSGS_TRACE("Start-up token of session %d: error 0x%x\n", psession->iSession, iErrWait);
    }
    return 0;
}
