// Private to the sources of the backup reader: the image layout as the
// validation and the sessions walk it, the records exchanged with a storage
// source (session template and sessions, in threads or in child processes),
// and the steps of the validation.
#pragma once

#include "vrkbk.h"

#include "db2compr.h"
#include "db2vend.h"
#include "obytes.h"
#include "vrkts.h"

#include <cstdint>
#include <pthread.h>
#include <sys/types.h>

// The check of one delivered page: none (pzcWhy null), or why it is rejected
// and the slot (-1 for the header or the directory).
struct pbkVerdict
{
    const char* pzcWhy;
    int16_t sSlot;
    uint16_t usRows;      // a page handed out: its listed rows, or VRKTS_ROWS_UNLISTED
    vrktsPageLinks links; // a page handed out: its links (see vrktsCheckRecords)
};

struct olistRefItem;

// ---------------------------------------------------------------------------
// Image layout.

// Media header fields.
constexpr size_t BMH_ALIAS = 16;     // 9 bytes, zero-ended
constexpr size_t BMH_TIMESTAMP = 25; // 15 bytes
constexpr size_t BMH_NODE = 40;      // u16
constexpr size_t BMH_INSTANCE = 42;  // 9 bytes
constexpr size_t BMH_RELEASE = 60;   // u16
constexpr size_t BMH_CODESET = 150;  // zero-ended text
constexpr size_t BMH_BUFFER_SIZE = 468;
constexpr size_t BMH_SESSIONS = 472;
constexpr size_t BMH_PLATFORM = 476;
constexpr size_t BMH_CATALOG_NODE = 492; // u16
constexpr size_t BMH_BUFFER_SIZE_V8 = 496;
constexpr size_t BMH_BUFFER_SIZE_OLD = 504;
constexpr uint16_t BMH_RELEASE_V8 = 0x0900; // above it, the layout of release 8

// Object header fields.
constexpr char OBJ_EYECATCHER[] = "SQLUBROBJHEAD";
constexpr size_t OBJ_EYECATCHER_LEN = 13;
constexpr size_t OBJ_SIZE = 16;
constexpr size_t OBJ_OBJSIZE = 20;
constexpr size_t OBJ_FILESIZE = 24;
constexpr size_t OBJ_TOKEN = 28;
constexpr size_t OBJ_TYPE = 30;
constexpr size_t OBJ_BACKUP_MODE = 32;
constexpr size_t OBJ_NAME = 34;
constexpr size_t OBJ_NAME_SIZE = 258;
constexpr size_t OBJ_FLAGS = 292;
constexpr size_t OBJ_OFFSET = 296;
constexpr size_t OBJ_TBSPACE_ID = 300;
constexpr size_t OBJ_EXPANDED_SIZE = 304;
constexpr uint16_t OBJ_F_COMPRESSED = 0x0010;

// Object types that the reader acts on.
constexpr uint8_t OBJ_T_DAT = 0;
constexpr uint8_t OBJ_T_INX = 1;
constexpr uint8_t OBJ_T_LF = 2;
constexpr uint8_t OBJ_T_LOB = 3;
constexpr uint8_t OBJ_T_LOBA = 4;
constexpr uint8_t OBJ_T_LIST_OF_TABLESPACES = 9;
constexpr uint8_t OBJ_T_TABLESPACE_TABLE = 11;
constexpr uint8_t OBJ_T_DMS_DATA = 12;
constexpr uint8_t OBJ_T_BACKUP_TAIL = 13;
constexpr uint8_t OBJ_T_DMS_LOB = 14;
constexpr uint8_t OBJ_T_DMS_LONG = 15;
constexpr uint8_t OBJ_T_SMS_LOB = 16;
constexpr uint8_t OBJ_T_SMS_LONG = 17;
constexpr uint8_t OBJ_T_BUFFERPOOL_FILE = 18;
constexpr uint8_t OBJ_T_COMPRLIB = 27;
constexpr uint8_t OBJ_T_COMPRLIB_DATA = 28;
constexpr uint8_t OBJ_T_END_OF_INITIAL_DATA = 31;

// The name of an object type (the type byte 0xFF is type -1), "UNKNOWN" for
// one outside -1 to 35.
const char* _vrkbkObjTypeName(uint8_t ucType);
// Whether the validation counts an object of the type as data.
bool _vrkbkObjIsData(uint8_t ucType);

// List of tablespaces: entries of 48 bytes (release marker 8) or 72.
constexpr size_t LOT_ENTRY_V8 = 48;
constexpr size_t LOT_ENTRY_OLD = 72;
constexpr size_t LOT_NAME = 0;
constexpr size_t LOT_NAME_SIZE = 20;
constexpr size_t LOT_ID = 20;
constexpr size_t LOT_TYPE = 24;

// Tablespace control record.
constexpr size_t SPCS_FIRST_WORD = 0;
constexpr size_t SPCS_SECOND_WORD = 4;
constexpr size_t SPCS_ID = 8;
constexpr size_t SPCS_FLAGS = 144;
constexpr size_t SPCS_EXTENT_SIZE = 160;
constexpr size_t SPCS_PAGES = 1036;
constexpr size_t SPCS_NB_CONT = 1060;
constexpr size_t SPCS_CONT_LIST_SIZE = 1068;
constexpr size_t SPCS_NB_RANGES = 1076;
constexpr size_t SPCS_PAGE_SIZE = 1080;
constexpr size_t SPCS_STRIPE_WIDTH = 1160;
constexpr size_t SPCS_RANGES = 1288;
constexpr size_t SPCS_CONTAINERS = 24576;
constexpr size_t SPCS_RANGE_FIXED = 47; // and 4 bytes per container of the stripe
constexpr size_t CONT_TYPE = 0;
constexpr size_t CONT_PAGES = 4;
constexpr size_t CONT_USABLE = 8;
constexpr size_t CONT_WORDS = 20;
constexpr size_t CONT_NAME = 52;

// Compression information: backup options at 4, length L of the options at
// 12, the options from 16.
constexpr size_t COMPRINFO_BK_OPTIONS = 4;
constexpr size_t COMPRINFO_LENGTH = 12;
constexpr size_t COMPRINFO_OPTIONS = 16;

// Boot page: the record of slot 4 holds the catalog tables' file ids.
constexpr uint16_t SYSBOOT_TOKEN = 1;
constexpr int16_t SYSBOOT_SLOT = 4;
constexpr uint8_t SYSBOOT_RECORD_NORMAL = 1;
constexpr uint8_t SYSBOOT_RECORD_COMPRESSED = 2;
constexpr size_t SYSBOOT_RECORD_KIND = 4;
constexpr size_t SYSBOOT_FIXED_PART = 8;

// One object of a buffer, its header checked against the bytes delivered.
struct pbkObject
{
    const uint8_t* pHeader;
    uint8_t* pData; // ulObjSize bytes, all inside the buffer (or the decompressed area)
    uint32_t ulObjSize;
    uint32_t ulFileSize;
    uint32_t ulOffset;
    uint32_t ulExpandedSize;
    uint16_t usToken;
    uint16_t usFlags;
    uint8_t ucType;
    int32_t iTbspaceId;
    const char* pcName; // inside the header; ulNameLen bytes, not zero-ended when 258 long
    size_t ulNameLen;
    uint64_t ullPosition; // of the header in the image object, for messages
};

// Result of reading the next object header of a buffer.
enum pbkWalk
{
    PBK_WALK_OBJECT, // *pobject holds the object; its data lies inside the buffer
    PBK_WALK_END,    // no further object: fewer than 512 bytes left, or zero padding
    PBK_WALK_DAMAGED // the header or its size does not fit; reported
};

// Reads the object header at *pulPos of the ulSize bytes delivered in the
// buffer (ullBase: the image position of the buffer's first byte) and
// advances *pulPos past the header and its data. A header that is not zero
// padding and lacks the eye-catcher, whose data runs past the bytes
// delivered, or whose compressed data expands to more than a buffer, is
// reported as damage of the session's image object.
pbkWalk _vrkbkNextObject(const pbkSession* psession, uint8_t* pBuffer, size_t ulSize, size_t* pulPos, uint64_t ullBase,
                         pbkObject* pobject);

// The name of the session's current image file, which damage reports name
// (orcDamaged with VRKBK_RC_DAMAGED, the byte position first in the reason).
struct pbkImageName
{
    char ac[160];
};
pbkImageName _vrkbkImageName(const pbkSession* psession) noexcept;

// 0 when the media header pHeader is of the backup whose first file's header
// is pFirst (database, timestamp, partition, instance); else VRKU347E naming
// both and VRKBK_RC_DAMAGED: an image put together from two backups.
[[nodiscard]] uint32_t _vrkbkSameBackup(const pbkSession* psession, const uint8_t* pFirst,
                                        const uint8_t* pHeader) noexcept;

// ---------------------------------------------------------------------------
// Sessions.

// The program's own init block of the built-in reader, reached through the
// reserved pointer of the initialisation input.
struct pbkInitInput
{
    int32_t boCatalog;  // the handle reads the catalog from the image
    olist* plistBkDirs; // directories of FROM (ochar), owned
};

// The built-in reader's session control block, which the session allocates.
struct pbkDskFile
{
    int32_t fd;        // -1 once closed
    int32_t iSequence; // from the file name, 1 for the first
    char acPath[1024];
};

// Request kinds.
constexpr int32_t PBK_REQ_INIT = 1;
constexpr int32_t PBK_REQ_GET = 2;
constexpr int32_t PBK_REQ_END_COMMIT = 4;
constexpr int32_t PBK_REQ_END_ABORT = 5;
constexpr int32_t PBK_REQ_TERMINATE = 7;

// Sizes of the texts of the DB2 information record.
constexpr size_t PBK_SEQUENCE_SIZE = 12;
constexpr size_t PBK_TIMESTAMP_SIZE = 24;

struct pbkShmSession;
struct pbkPass;

// A session, or the session template.
struct pbkSession
{
    pbk* pbkHandle;   // the backup handle
    int32_t iSession; // sessions started in the pass before this one
    Init_input* pInitInput;
    Init_output* pInitOutput;
    Return_code* pRc;
    Data* pData;
    // Working fields of the session's walk of a buffer.
    uint8_t* pPosition;
    pbkObject object;
    uint64_t ullBytes; // walked in the current image object
    void* pCandidat;
    uint32_t ulResult;
    int32_t boChild; // the storage calls run in a child process
    pid_t pidChild;  // 0 until started
    int32_t iShmId;  // -1 without shared memory
    pbkShmSession* pShm;
    const pbkPass* ppass; // the pass the session serves
};

// Shared memory of a child-process session: the record, then the sequence
// text and the data bytes of every GET. Its pointers hold in both processes:
// the child is forked once the area is attached.
struct pbkShmSession
{
    int32_t iRequest;
    char* pzcSequence;
    uint32_t ulRequestedSize;
    uint32_t ulActualSize;
    char* pcData;
    ochaine chaineRequest;
    pthreadsem semRequest;
    int32_t iReply;     // the library's result
    uint32_t ulReplyRc; // the child's own failure, when it could not call the library
    ochaine chaineReply;
    pthreadsem semReply;
};

// How often a session thread waiting for its child, or a child waiting for
// its session thread, looks whether the other has gone.
constexpr int PBK_CHILD_POLL_MS = 1000;
// How long a session thread waits for a child to end after TERMINATE, or
// after a failed start, before it kills it.
constexpr int PBK_CHILD_END_MS = 10000;

// Builds the template from the task's options: 0 in *pulRc, or
// VRKBK_RC_BAD_REQUEST (DATABASE missing, FROM without directories),
// VRKBK_RC_MEMORY; none then.
pbkSession* _vrkbkSessionCreateTemplate(pbk* pbk, int16_t sPartition, vrktask* ptask, uint32_t* pulRc);
void _vrkbkSessionDestroyTemplate(pbkSession* ptemplate);
// A new session from the template (see pbkSession); none with *pulRc.
pbkSession* _vrkbkSessionCreate(pbk* pbk, uint32_t* pulRc);
void _vrkbkSessionDestroy(pbkSession* psession);
// The answer to one storage request: the storage library's result, which the
// storage messages and VRKU443E print as it is, or in ulRc a failure to carry
// the request (a child lost, told already; a child without memory for its
// records, told by the child; an unknown kind; a semaphore's error), when
// iStorage means nothing.
struct pbkReply
{
    int32_t iStorage;
    uint32_t ulRc;
};

// One storage call of the session; ulRc VRKBK_RC_BAD_REQUEST for an unknown
// kind.
[[nodiscard]] pbkReply _vrkbkSessionRequest(int32_t iKind, pbkSession* psession);
// The code of a request that failed, after its message: the storage result's
// message and _vrkbkStorageCode, or the failure to carry it (VRKU443E with the
// code as its number where nobody told it yet).
[[nodiscard]] uint32_t _vrkbkReplyFailure(const pbkSession* psession, const char* pzcAction, pbkReply reply);
// Writes the sequence (from 0) of the next INIT into the session's request.
void _vrkbkSessionSetSequence(pbkSession* psession, int32_t iSequence);
// The code of a storage request or library call that failed with iResult:
// the result in the reason bits, kept out of the severity and module bits
// even when it is negative.
constexpr uint32_t _vrkbkStorageCode(int32_t iResult)
{
    return VRKBK_RC_STORAGE | (static_cast<uint32_t>(iResult) & 0xFFFu);
}
// Reports storage result iCode of the request (VRKU467E to VRKU475E, VRKU443E).
void _vrkbkSessionReport(const pbkSession* psession, const char* pzcAction, int32_t iCode);
// The code of a library load, after VRKU347E naming the library and the
// entry when the code is that of an entry missing (the loaders give none).
[[nodiscard]] uint32_t _vrkbkMissingEntry(uint32_t ulRc, const char* pzcLibrary);
// Reports the failure iCode of another call of a library: VRKU443E.
void _vrkbkReportCall(const pbkSession* psession, const char* pzcAction, int32_t iCode);

// Starts a session thread on the procedure. 0, or VRKBK_RC_START after
// VRKU359E: the thread does not exist then, so nobody may wait for it. For a
// child-process session it waits for the session's start-up token.
[[nodiscard]] uint32_t _vrkbkSessionLaunch(pbkSession* psession, void* (*procBody)(void*));

// Child-process sessions.
pbkShmSession* _vrkbkCreateShmTsmSession(pbkSession* psession);
[[nodiscard]] uint32_t _vrkbkInitTsmSession(pbkSession* psession);
// The child's procedure: serves the session's requests until TERMINATE or
// until its parent has gone (0). A child whose records cannot be made, or
// whose wait for requests fails, ends with that code, which its exit status
// carries to the parent's VRKU443E.
int _vrkbkLaunchTsmSession(void* pvSession);
[[nodiscard]] pbkReply _vrkbkTsmSessionRequest(int32_t iKind, pbkSession* psession);
void _vrkbkDestroyShmTsmSession(pbkSession* psession);

// ---------------------------------------------------------------------------
// Validation.

// Reads the media header and the first objects of the image through the
// template; see vrkbk_image.cpp. boFullPass 0 when the handle needs the boot
// page.
[[nodiscard]] uint32_t _vrkbkValidateInit(pbk* pbk, int boFullPass);
// Builds the list of tablespaces from the object's data (replacing any).
[[nodiscard]] uint32_t _vrkbkBuildLOT(pbk* pbk, const pbkSession* psession, const pbkObject* pobject);
// Frees what a validation builds: the list, the control blocks.
void _vrkbkFreeImageState(pbk* pbk);
// Builds one control block from a whole control record.
[[nodiscard]] uint32_t _vrkbkBuildPOOL_CB(pbk* pbk, const pbkSession* psession, obytes record, uint64_t ullPosition);
// Reads the catalog file ids from the boot page of the session's current object.
[[nodiscard]] uint32_t _vrkbkLoadSysboot(pbkSession* psession);
// Builds the decompression record from the compression information object.
[[nodiscard]] uint32_t _vrkbkInitComprDb2Info(pbkCompr* pcompr, pbk* pbk, const pbkSession* psession,
                                              const pbkObject* pobject);

// ---------------------------------------------------------------------------
// Candidates and extraction.

// A candidate of the handle with its queues, and in *ppitem the item of the
// handle's list that owns it, for the caller to append once it is ready.
// None after VRKU430E when memory ran out, with nothing left allocated.
pbkCandidat* _vrkbkNewCandidat(pbk* pbk, int32_t iTsId, uint16_t usTbId, int32_t iType, uint32_t ulFlags,
                               int32_t iPageSize, olistRefItem** ppitem);
// Destroy procedure of the handle's list of candidates: the stage files go
// with the candidate.
void _vrkbkDestroyCandidat(void* pcand);
// The candidate's flag word, read under its lock: sessions and the reader
// change bits of it meanwhile. Not with the lock held.
uint32_t _vrkbkCandidatFlags(pbkCandidat* pcand);

struct odictCursor;
// A dictionary's candidates are looked up, walked and replaced under the
// registrations' lock: a reader that stops clears its own entry meanwhile.
// The candidate under the key, or none.
pbkCandidat* _vrkbkLookUpCandidat(pbk* pbk, odict* pdict, uintptr_t ulKey);
// Replaces the value under a key the dictionary holds.
void _vrkbkReplaceCandidat(pbk* pbk, odict* pdict, uintptr_t ulKey, pbkCandidat* pcand);
// The entry under the cursor, and the cursor a step on; false at the end.
bool _vrkbkNextCandidat(pbk* pbk, odictCursor* pcursor, uintptr_t* pulKey, uintptr_t* pulValue);
// Whether the candidate's pages are staged during the first reading.
bool _vrkbkCandidatIsToStage(pbkCandidat* pcand);
// Posts a marker without pages on the delivery queue: the setup marker (0) or
// an end buffer (its result).
[[nodiscard]] uint32_t _vrkbkPostMarker(pbkCandidat* pcand, uint32_t ulResult);
// The pages a pointer record of the candidate's pages may name: the table's
// object pages (SMS, once page 0 counted them); a DMS table's pointers hold
// pool pages, whose count the reader does not keep.
uint32_t _vrkbkPointerLimit(const pbkCandidat* pcand, const vrkts* pts);
// Sets the limit the fillers check the candidate's pages against, before the
// first of them is delivered.
void _vrkbkSetJudgeLimit(pbkCandidat* pcand, uint32_t ulLimit);
// The check of a page as its reader takes it: its sector bits restored, then
// its slots and records against ulLimit (an unformatted page goes unchecked).
// The same for a filler and for the reader. The page's rows are listed at
// prows (see vrktsCheckRecords).
pbkVerdict _vrkbkJudgePage(const pbkCandidat* pcand, uint8_t* pPage, uint32_t ulLimit, vrktsPageRow* prows);
// Posts a buffer of iNbPages pages to the reader. While filled buffers wait
// for it, and the limit is set, the filler checks them first, while they are
// in its cache: the reader is then the slower side.
void _vrkbkDeliverPages(pbkCandidat* pcand, pbkBuffer* pbuf);
// Hands iNbPages consecutive pages to the reader through free buffers; a stop
// signal drops the rest. 0 or the failure of a wait.
[[nodiscard]] uint32_t _vrkbkFillCandidat(pbkCandidat* pcand, int32_t iNbPages, const uint8_t* pPages);
// What a session does with each object of an image object: psession->object
// holds it, its data (at pPosition) expanded when it was stored compressed;
// ulStoredSize is the length the image stores. 0 or a failure that ends the
// reading.
using pbkObjectProc = uint32_t (*)(pbkSession* psession, uint32_t ulStoredSize, void* pv);

// A session's queue of objects expanded ahead of their routing. From the
// first compressed object of an image object on, every object of it that the
// pass wants is queued in a slot with a copy of its data, so the session
// reads on while up to VRKBK_INFLATE_AHEAD objects wait: helper threads,
// started one by one as compressed objects queue behind others, expand them
// in the order walked, and the session expands one itself when no helper has taken it
// yet, so the reading needs none of them. Objects leave the queue in the
// order walked. Every thread keeps a decompression context of its own; only
// the session issues messages, a slot carrying the library's results back to
// it. Its owner ends it with _vrkbkInflateEnd.
constexpr int32_t VRKBK_INFLATERS = 3;
constexpr int32_t VRKBK_INFLATE_AHEAD = 4;

// FREE -> PENDING (queued compressed) -> TAKEN (being expanded) -> DONE
// (expanded, or queued as it is) -> FREE (routed, or cancelled).
enum pbkSlotState
{
    PBK_SLOT_FREE,
    PBK_SLOT_PENDING,
    PBK_SLOT_TAKEN,
    PBK_SLOT_DONE
};

// What one expansion gave: the library's results and the length produced,
// or that the area to expand into could not be grown.
struct pbkExpansion
{
    int iInit = 0; // InitDecompression's, where the thread had no context yet
    int iDecompress = 0;
    uint32_t ulOut = 0;
    bool boNoMemory = false;
};

// 0 when the tablespace entry has its page and extent sizes, else the
// damage named.
[[nodiscard]] uint32_t _vrkbkGeometryMissing(const pbkLOTCursor* pentry);
// A tablespace that a table's rows or long values lie in and the image does
// not hold (as such): VRKU347E naming the partition's image and why, and
// VRKBK_RC_NOT_IN_IMAGE.
[[nodiscard]] uint32_t _vrkbkNotInImage(const pbk* pbk, const char* pzcFormat, ...)
    __attribute__((format(printf, 2, 3)));
// Whether the handle has a library to expand compressed objects with.
bool _vrkbkCanExpand(const pbk* pbk);
// A compressed object where the handle has none: VRKU347E and VRKBK_RC_DAMAGED.
[[nodiscard]] uint32_t _vrkbkCannotExpand(const pbkSession* psession, const pbkObject* pobject);
// Expands the object's stored bytes at pIn into *ppOut, grown to the
// expanded size and kept for the next object, with the thread's context
// *ppvContext, made on first use. No message: any thread may expand.
pbkExpansion _vrkbkExpand(const pbkCompr* pcompr, void** ppvContext, const pbkObject* pobject, const uint8_t* pIn,
                          uint8_t** ppOut, uint32_t* pulCapacity);
// 0 when the expansion gave the whole object; else its message (the
// library's result, or the bytes it gave) and its code, issued by the thread
// that owns the messages of the reading.
[[nodiscard]] uint32_t _vrkbkExpansionFailure(const pbkSession* psession, const pbkObject* pobject,
                                              const pbkExpansion* pexpansion);

struct pbkInflateSlot
{
    pbkObject object{}; // as walked, its header and name in aHeader
    uint8_t aHeader[VRKBK_OBJ_HEADER_SIZE] = {};
    uint8_t* pIn = nullptr; // the stored data of a compressed object, owned
    uint32_t ulInCapacity = 0;
    uint8_t* pOut = nullptr; // the data to route, owned; both kept at the largest size needed
    uint32_t ulOutCapacity = 0;
    uint64_t ullTicket = 0;             // its place in the queue
    pbkSlotState state = PBK_SLOT_FREE; // under the lock
    bool boQueued = false;              // the session's alone: whether state is not FREE
    pbkExpansion expansion;             // the taker's; ulOut the length to route
};

struct pbkInflate
{
    pbkInflate() = default;
    pbkInflate(const pbkInflate&) = delete;
    pbkInflate& operator=(const pbkInflate&) = delete;

    pbk* pbkHandle = nullptr;  // set by the first object queued
    void* pvContext = nullptr; // the session's own
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t condWork = PTHREAD_COND_INITIALIZER; // a slot became pending, or the helpers must end
    pthread_cond_t condDone = PTHREAD_COND_INITIALIZER; // a slot became done
    bool boQuit = false;
    int32_t iHelpersWanted = -1; // at most, once the processors are counted
    int32_t iHelpers = 0;
    pthread_t athread[VRKBK_INFLATERS] = {};
    int32_t iQueued = 0;     // the session's alone
    uint64_t ullTickets = 0; // the next object's place
    uint64_t ullNextOut = 0; // the place of the next object to route
    pbkInflateSlot aslot[VRKBK_INFLATE_AHEAD];
};

// Whether objects wait in the queue: every later object of the image object
// queues behind them.
bool _vrkbkInflateQueued(const pbkInflate* pinflate);
// Queues the session's object (psession->object): a compressed one to be
// expanded, any other as it is; when every slot is in use the earliest
// objects go to procObject first. A compressed object without a library
// ends the walk once the objects before it went. 0 or the failure.
[[nodiscard]] uint32_t _vrkbkInflateQueue(pbkSession* psession, pbkInflate* pinflate, pbkObjectProc procObject,
                                          void* pv);
// Every queued object to procObject in order: 0 or the first failure.
[[nodiscard]] uint32_t _vrkbkInflateFlush(pbkSession* psession, pbkInflate* pinflate, pbkObjectProc procObject,
                                          void* pv);
// After a stop or a failure: the objects queued are dropped, once the
// helpers expanding some are done with them.
void _vrkbkInflateDrain(pbkInflate* pinflate);
// The helpers end and are joined; every context is ended, every area freed.
void _vrkbkInflateEnd(pbkInflate* pinflate);
// Reads the image object of the session's sequence (INIT done) to its end,
// buffer by buffer after its media header, each object to procObject; the
// session is ended (committed, or aborted after a failure, a stop or once
// the catalog tables are found). 0 or the failure.
[[nodiscard]] uint32_t _vrkbkReadImageObject(pbkSession* psession, pbkInflate* pinflate, pbkObjectProc procObject,
                                             void* pv);
// What a session of a pass is once its thread runs: its child (0 for a
// session in this process) and the System V objects it and its pass made (-1
// where none), all gone once the session is.
struct pbkSessionReport
{
    int32_t iSession;
    pid_t pidChild;
    int32_t iShmId;
    int32_t iSemRequest;
    int32_t iSemReply;
    int32_t iSemStartup; // the pass's, shared by its child-process sessions
};
// A pass over the image: what its sessions do with each object, and who
// learns of each session.
struct pbkPass
{
    pbkObjectProc procObject; // from every session thread at once
    void* pv;
    // None, or told of each session once from its thread, under the handle's mutex.
    void (*procSession)(const pbkSessionReport* preport, void* pv);
    // None (every object), or whether procObject wants the object (pv the
    // pass's): one it does not want is not handed over, and not kept unless
    // it is compressed, which is expanded all the same.
    bool (*procWanted)(pbkSession* psession, const pbkObject* pobject, void* pv);
};
// One pass: sessions made and started (as many as wanted, at most one per
// image object), each taking image objects in turn until none is left, one
// fails or the handle is stopped; then reaped and destroyed. The first failing
// session's result, or 0; boFirst names a session's stage or memory failure.
[[nodiscard]] uint32_t _vrkbkRunPass(pbk* pbk, const pbkPass* ppass, bool boFirst);
// The session's current object (psession->object, its data at pPosition)
// for its current candidate.
[[nodiscard]] uint32_t _vrkbkExtractSMSDat(pbkSession* psession);
[[nodiscard]] uint32_t _vrkbkExtractSMSEssential(pbkSession* psession);
[[nodiscard]] uint32_t _vrkbkStage(pbkSession* psession, uint32_t ulKind);
// The page-source slots of an access object over an image: waiting for the
// candidate's data, stopping it; the image is read for all candidates at once
// by the dispatcher, which the caller launches once every object is made, so
// an object's own launch waits for the start token of a handle whose table
// parts wait for one, and gives its failure.
[[nodiscard]] uint32_t _vrkbkWaitSource(void* pv);
void _vrkbkStopSource(void* pv);
[[nodiscard]] uint32_t _vrkbkLaunchSource(vrkts* pts);
// Releases an access object over an image whose set-up failed, with its
// long-field and LOB objects; always none.
vrkts* _vrkbkDropAccess(vrkts* pts);
// Pages of a candidate read back from the stage of the session that staged
// each (into pBuffer, or a new area of the caller's); none with *pulRc set.
uint8_t* _vrkbkReadStagedPages(pbkCandidat* pcand, size_t ulPageSize, uint32_t ulPage, uint8_t* pBuffer,
                               int32_t iNbPages, uint32_t ulReadFlags, uint32_t* pulRc);
// Reads the staged pages of every session back into the candidate's buffers.
[[nodiscard]] uint32_t _vrkbkUnstageSMSTable(pbkCandidat* pcand);
// Settles the candidates after the first reading: 0, VRKBK_RC_SECOND_READING,
// or a failure.
[[nodiscard]] uint32_t _vrkbkDiscardCandidat(pbk* pbk);

// DMS tablespaces: the access objects of a table, its page objects staged
// whole by the sessions, one thread per table after the first reading.
vrkts* _vrkbkCreateDMSTs(pbk* pbk, int16_t sTsId, uint16_t usTbId, uint32_t ulFlags, uint32_t ulSlot,
                         const ochar* pcharLongTs, uint32_t* pulRc);
// The session's current object: a page object of a DMS tablespace.
[[nodiscard]] uint32_t _vrkbkRouteDMS(pbkSession* psession);
// Takes the DMS candidates out of the candidate dictionary and starts the
// thread of each table; 0 or VRKBK_RC_START.
[[nodiscard]] uint32_t _vrkbkDiscardDMS(pbk* pbk);
// Frees what a DMS candidate holds besides the common fields.
void _vrkbkDestroyDMS(pbkCandidat* pcand);

// Streamed DMS tablespaces (vrkbk_dmsstream.cpp): a tablespace whose tables
// are not staged whole is read object by object, each table's pages handed
// over as they come and only what cannot be placed yet piled.
// Adds a table to its tablespace's list; before the sessions start.
[[nodiscard]] uint32_t _vrkbkStreamRegister(pbkCandidat* pconso, pbkCandidat* pcand);
// A page object of the tablespace, the session's current object.
[[nodiscard]] uint32_t _vrkbkStreamDMS(pbkSession* psession, pbkCandidat* pconso);
// After the reading: the table's end buffer (the end of its pages, or why
// some are missing); its piles go.
[[nodiscard]] uint32_t _vrkbkStreamEnd(pbkCandidat* pcand);
// Removes every file a candidate stages into (stages and piles): the one
// clean-up of a candidate's stage files, wherever the reading ended.
void _vrkbkDropStages(pbkCandidat* pcand);
// Piles only; and what the stream holds, freed.
void _vrkbkStreamDrop(pbkCandidat* pcand);
void _vrkbkStreamDestroy(pbkCandidat* pcand);

// A buffer whose area holds ulSize bytes rounded up to whole pages; kind
// VRKBKBUFFER_F_PAGES, no pages. Size 0 and page size 1 make the empty buffer
// of a marker. None when memory runs out.
pbkBuffer* _vrkbkBufferCreate(uint32_t ulSize, uint32_t ulPageSize);

// Chain procedures of the candidates' queues: buffers are never cloned.
void* _vrkbkBufferClone(ochaine* pchaine, void* pbuf);

void _vrkbkBufferDestroy(ochaine* pchaine, void* pbuf);
