// Subsystem backup/ — the backup image reader: the backup handle, the image
// format and its validation, the storage libraries and the built-in reader of
// image files, the storage sessions (in threads or in child processes). Uses
// catalog, storage, task, config.
//
// Backup handle: one per database partition and backup image. Opened from the
// options of a BACKUP or BACKUPCAT task, it binds a storage source (a vendor
// storage library loaded by name, or the built-in reader of image files),
// builds the session template and validates the first objects of the image,
// keeping the media header, the list of tablespaces and their control blocks.
// The storage layer never calls this module: the layers above plug its page
// readers into the access objects' page-source slots.
//
// Everything read from an image is big-endian and is checked against the bytes
// that hold it before it is used: a damaged image gives a message and
// VRKBK_RC_DAMAGED, never a read outside a buffer. Code is never loaded from an
// image: a decompression library comes from the installation only.
#pragma once

#include "ochaine.h"
#include "ofail.h"
#include "ostack.h"
#include "othread.h"

#include <cstddef>
#include <cstdint>
#include <pthread.h>

struct obf;
struct ochar;
struct odict;
struct olist;
struct vrktask;
struct pbkSession;

// Records of the vendor storage and decompression interfaces (db2vend.h,
// db2compr.h).
struct Init_input;
struct Init_output;
struct Return_code;
struct Data;
struct COMPR_DB2INFO;

// ---------------------------------------------------------------------------
// Return-code words: the backup handle and image (0x0112), the storage and
// compression libraries (0x011B).

constexpr uint32_t VRKBK_RC_STORAGE = 0x0112A000;        // | the storage result, or | errno
constexpr uint32_t VRKBK_RC_MEMORY = 0x0112B001;         // memory exhausted
constexpr uint32_t VRKBK_RC_BAD_REQUEST = 0x0112C001;    // missing option, unknown request, boot page unreadable
constexpr uint32_t VRKBK_RC_SECOND_READING = 0x01128001; // a second reading of the image is needed
constexpr uint32_t VRKBK_RC_TS_NOT_FOUND = 0x01128002;   // tablespace name not in the image
constexpr uint32_t VRKBK_RC_NO_SOURCE = 0x0112A024;      // no USE, LOAD or FROM
constexpr uint32_t VRKBK_RC_BUFFERS = 0x0112A026;        // page buffers could not be made
constexpr uint32_t VRKBK_RC_NO_SYSBOOT = 0x0112A028;     // boot page not found in the image
constexpr uint32_t VRKBK_RC_START = 0x0112A029;          // a session thread or process could not start
constexpr uint32_t VRKBK_RC_EXTERNAL = 0x0112A02A;       // external tablespace or table id missing or not digits
// A count, size or offset of the image does not fit; damaged input.
constexpr uint32_t VRKBK_RC_DAMAGED = orcDamagedCode(0x01120000, 0x2B);
constexpr uint32_t VRKBK_RC_CHILD_LOST = 0x0112A02C;   // a storage session's child ended without answering
constexpr uint32_t VRKBK_RC_BYTE_ORDER = 0x0112A02D;   // an image written little-endian: not read, no damage
constexpr uint32_t VRKBK_RC_INTERRUPTED = 0x0112A02E;  // a signal ended the run: the reading stopped (the run says so)
constexpr uint32_t VRKBK_RC_OTHER_BACKUP = 0x0112A02F; // the image is of another database, time or partition

constexpr uint32_t VRKBK_RC_DLL_OPEN = 0x011BA001;     // vendor library cannot be opened
constexpr uint32_t VRKBK_RC_DLL_SQLUVINT = 0x011BA002; // entries missing from it, in the order looked up
constexpr uint32_t VRKBK_RC_DLL_SQLUVGET = 0x011BA003;
constexpr uint32_t VRKBK_RC_DLL_SQLUVPUT = 0x011BA004;
constexpr uint32_t VRKBK_RC_DLL_SQLUVEND = 0x011BA005;
constexpr uint32_t VRKBK_RC_DLL_SQLUVDEL = 0x011BA006;
constexpr uint32_t VRKBK_RC_DSK_DIRECTORY = 0x011BA007; // an image directory cannot be listed
constexpr uint32_t VRKBK_RC_COMPR_OPEN = 0x011BA008;    // no decompression library could be opened
constexpr uint32_t VRKBK_RC_COMPR_INIT = 0x011BA009;    // its entries missing
constexpr uint32_t VRKBK_RC_COMPR_DECOMPRESS = 0x011BA00A;
constexpr uint32_t VRKBK_RC_COMPR_TERM = 0x011BA00B;

// ---------------------------------------------------------------------------
// Flags of the handle.

constexpr uint32_t VRKBK_F_DAT_EMP = 0x00080000;              // PTK010: DMS candidates staged whole
constexpr uint32_t VRKBK_F_USE_EMP = 0x00200000;              // PTK009 or PTK010: extent-map mode
constexpr uint32_t VRKBK_F_CATALOG_TABLES_FOUND = 0x01000000; // the catalog loader has what it wants
constexpr uint32_t VRKBK_F_NEED_SYSBOOT = 0x02000000;         // BACKUPCAT: the boot page must be found
constexpr uint32_t VRKBK_F_SYSBOOT_LOADED = 0x04000000;       // the catalog file ids came from it
constexpr uint32_t VRKBK_F_EXTERNAL_IDS = 0x10000000;         // EXTERNAL: ids from the external file

// Tablespace types of the list of tablespaces.
constexpr int32_t VRKBK_TS_SMS = 1;
constexpr int32_t VRKBK_TS_DMS = 2;

// Sizes of the image format.
constexpr uint32_t VRKBK_MEDIA_HEADER_SIZE = 4096;
constexpr uint32_t VRKBK_OBJ_HEADER_SIZE = 512;
constexpr uint32_t VRKBK_CONTROL_RECORD_SIZE = 65536;
// Image buffer sizes accepted from a media header: a buffer holds an object
// header and a page at least; the bound keeps a damaged header from asking
// for gigabytes per session.
constexpr uint32_t VRKBK_BUFFER_SIZE_MIN = 4096;
constexpr uint32_t VRKBK_BUFFER_SIZE_MAX = 0x20000000;
// Page buffers hold at least this many bytes.
constexpr int32_t VRKBK_PAGE_BUFFER_MIN = 262144;

// ---------------------------------------------------------------------------
// Records of the handle.

// One container of a tablespace control block.
struct pbkPoolCbCont
{
    uint32_t ulType;
    uint32_t ulPages;
    uint32_t ulUsablePages;
    uint32_t aulWords[3]; // the record's words at 20, 24 and 28, not interpreted
    ochar* pcharName;     // CCSID 850, owned
};

// The control block of one tablespace, from its control record in the image.
struct POOL_CB
{
    POOL_CB* next; // items of the handle's control-block chain
    POOL_CB* prev;
    uint32_t ulFirstWord; // the record's first two words, not interpreted
    uint32_t ulSecondWord;
    int16_t sTbspaceId;
    uint32_t ulFlags;
    uint32_t ulExtentSize;
    uint32_t ulPages;
    uint32_t ulNbContainers;
    uint32_t ulContListSize;
    uint32_t ulNbRanges;
    uint32_t ulPageSize;
    uint32_t ulStripeWidth;    // the number of containers when the record says 0
    uint32_t ulRangeEntrySize; // 4 × stripe width + 47
    uint8_t* pRanges;          // ulNbRanges entries, copied unchanged; none without ranges
    pbkPoolCbCont* aCont;      // ulNbContainers entries, owned
};

// One entry of the list of tablespaces; the list ends with an entry of type 0.
struct pbkLOTCursor
{
    char acName[21]; // the image's 20 bytes and a zero byte
    int16_t sId;
    int32_t iType; // VRKBK_TS_SMS, VRKBK_TS_DMS; 0 or less ends every walk
    int32_t iPageSize;
    int32_t iExtentSize;
    uint64_t ullUsablePages; // of all containers
    uint64_t ullTotalPages;
    POOL_CB* pPoolCb; // none until its control record is read
};

// Entries of a storage source, with the vendor interface's signatures; the
// init entry also gets the table, for the wrapper of a vendor library.
typedef int (*pbkSqluvintProc)(Init_input* pInput, Init_output* pOutput, Return_code* pRc);
typedef int (*pbkSqluvgetProc)(void* pVendorCB, Data* pData, Return_code* pRc);
typedef int (*pbkSqluvendProc)(int32_t iAction, void* pVendorCB, Init_output* pOutput, Return_code* pRc);
struct pbkDllTable;
typedef int (*pbkInitProc)(const pbkDllTable* pdll, Init_input* pInput, Init_output* pOutput, Return_code* pRc);

// Storage entry table.
struct pbkDllTable
{
    pbkInitProc procInit;
    pbkSqluvgetProc procGet;
    pbkSqluvgetProc procPut;    // must exist in a vendor library; never called
    pbkSqluvintProc procDelete; // likewise
    pbkSqluvendProc procEnd;
    pbkSqluvintProc procSqluvint; // a vendor library's own init, behind vrkbkDllSqluvint
    void* pvLibrary;              // none for the built-in reader
};

// Decompression library.
typedef int (*pbkInitDecompressionProc)(const COMPR_DB2INFO* pInfo, void** ppHandle);
typedef int (*pbkDecompressProc)(void* pHandle, const char* pSrc, uint32_t uSrcLen, char* pDst, uint32_t uDstSize,
                                 uint32_t* puOutLen, uint32_t* puReserved);
typedef int (*pbkTermDecompressionProc)(void* pHandle);

struct pbkCompr
{
    void* pvLibrary;
    char acPath[4096];    // the library tried last, for the caller's messages
    COMPR_DB2INFO* pInfo; // the decompression record with its two copies of the options, owned
    pbkInitDecompressionProc procInit;
    pbkDecompressProc procDecompress;
    pbkTermDecompressionProc procTerm;
};

// Compression state of the handle.
constexpr int32_t VRKBK_COMPR_NONE = -1;  // no compression information met
constexpr int32_t VRKBK_COMPR_INFO = 0;   // compression information met
constexpr int32_t VRKBK_COMPR_LOADED = 1; // a decompression library is loaded

// The backup handle.
struct pbk
{
    pbk* next; // items of the control step's chain of handles
    pbk* prev;
    int32_t iPartition;
    uint32_t ulFlags;
    ochar* pcharDbName; // DBNAME, owned copy, or none
    struct
    {
        uint8_t* psqluvbmh_v7; // media header copy, VRKBK_MEDIA_HEADER_SIZE bytes
    } bmh;
    uint16_t usCcsid;
    pbkLOTCursor* pLOT; // iNbTablespaces entries and the closing one
    int32_t iNbTablespaces;
    int32_t iCatalogTsType;
    int32_t iReleaseMarker; // 8: the layout of release 8 with the buffer size at 468
    int32_t iSysTablesId;
    int32_t iSysColumnsId;
    int32_t iSysTablespacesId;
    int32_t iSysDatatypesId; // 0 or less: the image names none
    ochaine chainePoolCb;    // POOL_CB items
    pbkDllTable pbkDll;
    int32_t iComprState; // VRKBK_COMPR_*
    pbkCompr compr;
    pbkSession* pbkSessionTemplate;
    olist* plistBuffer;     // every page buffer of the handle, owned
    odict* pdictCandidat;   // data and consolidated candidates by tablespace id << 16 | object id
    odict* pdictCandidatLF; // long-field candidates
    odict* pdictCandidatLOB;
    olist* plistCandidat; // candidates owned by the handle
    olist* plistLongObj;  // shared long objects
    obf* pbfSelectedTs;   // made when the candidates are consolidated
    int32_t iImageBufferSize;
    int32_t iPageBufferSize;
    int32_t boStop;           // raised by the dispatcher; read by the sessions through std::atomic_ref
    int32_t iSessionsRunning; // session threads of the current pass not yet reaped
    int32_t iChildrenStarted; // child-process sessions of the pass whose child is forked
    int32_t iUnstagingThreads;
    int32_t iSessionsWanted;       // at least 1
    char* pzcStageDir;             // owned
    char* pzcRunDir;               // this run's private stage directory, owned; none until a stage file is made
    pthread_mutex_t mutexStageDir; // and the registration of candidates
    pthread_mutex_t mutex;         // the next image object, the start of a child
    int32_t iNextObject;           // sequence (from 0) of the next image object to open
    int32_t iObjectsInBackup;
    pthread_t threadDispatcher;
    int32_t boDispatcher;      // the dispatcher thread was started
    pthread_t* athreadSession; // iSessionsWanted slots
    pthreadsem semStart;       // start handshake with the table-part threads
    ostack stackStart;
    pthreadsem semEndedSessions;
    ostack stackEndedSessions;
    pthreadsem semStartup; // between processes, while child-process sessions start
    ochaine chaineStartup;
    pthreadsem semEndedUnstaging;
    ostack stackEndedUnstaging;
    int32_t iCatalogColumnsExpected;
    int32_t iCatalogColumnsLoaded;
    // What was set up, so that destruction releases exactly that.
    int32_t boMutexInit;
    int32_t boStartInit;
    uint32_t ulStartFailure; // why the start stack could not be made; 0 when it was
    int32_t boStacksInit;
    int32_t boUseTsm;      // the storage source was chosen by USE TSM
    uint64_t ullPileBytes; // bytes in the piles of streamed DMS tablespaces, through std::atomic_ref
    uint64_t ullPilePeak;  // the most they held
};

// Page buffer: whole pages, or a signal, between a candidate's two queues.
constexpr int32_t VRKBKBUFFER_F_SETUP = 1; // a marker without pages
constexpr int32_t VRKBKBUFFER_F_PAGES = 2;

struct pbkVerdict;
struct vrktsPageLinks;
struct vrktsPageRow;

struct pbkBuffer
{
    pbkBuffer* next; // chain links: delivery and free-buffer queues
    pbkBuffer* prev;
    uint32_t ulResult;    // a marker's return code, 0 for the setup marker
    int32_t iCapacity;    // pages the area holds
    int32_t iNbPages;     // pages held and not yet consumed
    int32_t iKind;        // VRKBKBUFFER_F_*
    uint8_t* pRead;       // next page to consume
    uint8_t* pPages;      // the page area, iCapacity pages, in the same block
    int32_t boJudged;     // its filler checked its pages into pVerdict
    pbkVerdict* pVerdict; // iCapacity verdicts, after the pages
    vrktsPageRow* pRows;  // vrktsRowsMax a page, after the verdicts: the rows each page's check listed
};

// ---------------------------------------------------------------------------
// Opening and closing (the catalog loader, the control step).

// Opens the handle of a partition from a BACKUP or BACKUPCAT task: options,
// storage source, session template, validation of the image's first objects,
// CCSID. Returns the handle with *pulRc 0, or none with *pulRc the failure;
// nothing stays allocated then.
pbk* vrkbkCreateExtended(vrktask* ptask, int32_t iPartition, uint32_t* pulRc);

// Releases the handle and everything it owns. The dispatcher must have been
// joined. None is accepted.
void vrkbkDestroyExtended(pbk* pbk);

// Id of the tablespace of that exact name; 0 with *pulRc VRKBK_RC_TS_NOT_FOUND
// after VRKU450I when the image lacks it.
int16_t vrkbkDetermineId(pbk* pbk, const char* pzcTbspaceName, uint32_t* pulRc);

// Type (VRKBK_TS_SMS, VRKBK_TS_DMS) of the tablespace, -1 when the image lacks
// it. With VRKBK_F_EXTERNAL_IDS the id comes from the external parameters.
int32_t vrkbkDetermineType(pbk* pbk, int16_t sTbspaceId);

// Flags word of the tablespace's control block; the tablespace must be in the
// image with a control block.
uint32_t vrkbkDeterminepoolCbFlag(pbk* pbk, int16_t sTbspaceId);

// ---------------------------------------------------------------------------
// Start handshake with the table-part threads (the run step).

// Initialises the access mutex and, for n > 0 waiting threads, the start
// stack. A stack that cannot be made is said (VRK0666F) and kept as the
// failure that the dispatcher's launch and every wait then give.
void vrkbkInit(pbk* pbk, int32_t n);
// Pushes one token, the code of the dispatcher's launch, and wakes a waiter:
// 0, or the failure of the start stack.
[[nodiscard]] uint32_t vrkbkPostStart(pbk* pbk, uint32_t ulToken);
// Waits for a token and takes the most recent one; without a start stack, its
// failure at once.
[[nodiscard]] uint32_t vrkbkWaitStart(pbk* pbk);

// ---------------------------------------------------------------------------
// Page buffers.

// ---------------------------------------------------------------------------
// Extraction candidates: one per table object that the storage layer wants
// from the image, found by the sessions by tablespace id and object id.

struct pstage;
struct vrkts;

constexpr uint32_t VRKBKCANDIDAT_F_DF_HDR_REC_FOUND = 0x10;
constexpr uint32_t VRKBKCANDIDAT_F_TDESCREC_FOUND = 0x20;
constexpr uint32_t VRKBKCANDIDAT_F_TDIRREC_FOUND = 0x40;
constexpr uint32_t VRKBKCANDIDAT_F_LF = 0x100;
constexpr uint32_t VRKBKCANDIDAT_F_LOB = 0x200;
constexpr uint32_t VRKBKCANDIDAT_F_HAS_LOB = 0x1000;
constexpr uint32_t VRKBKCANDIDAT_F_HAS_LF = 0x2000;
constexpr uint32_t VRKBKCANDIDAT_F_READY = 0x4000;
constexpr uint32_t VRKBKCANDIDAT_F_INITIALIZED = 0x8000;
constexpr uint32_t VRKBKCANDIDAT_F_WHOLE_STAGE = 0x80000;
constexpr uint32_t VRKBKCANDIDAT_F_STOPPED = 0x100000;
// Streamed DMS tablespaces.
constexpr uint32_t VRKBKCANDIDAT_F_OBJTAB_FOUND = 0x4;  // table: its object-table record is read
constexpr uint32_t VRKBKCANDIDAT_F_EMP0_FOUND = 0x8;    // table: its anchor extent is flagged; tablespace: the
                                                        // object table's map page is read
constexpr uint32_t VRKBKCANDIDAT_F_USE_EMP = 0x200000;  // pages are placed through the tables' extent maps
constexpr uint32_t VRKBKCANDIDAT_F_EMP_DONE = 0x400000; // table: every page of its extent map is flagged
constexpr uint32_t VRKBKCANDIDAT_F_TO_STAGE =
    VRKBKCANDIDAT_F_WHOLE_STAGE | VRKBKCANDIDAT_F_HAS_LF | VRKBKCANDIDAT_F_HAS_LOB;

constexpr uint32_t VRKBK_RC_NOT_IN_IMAGE = 0x0112A025; // the tablespace is not in the image
constexpr uint32_t VRKBK_RC_NOT_SETUP = 0x0112A027;    // the first buffer is not the setup marker
constexpr uint32_t VRKBK_RC_PAGE_NOT_STAGED = 0x01129001;

struct pbkCandidat
{
    pthread_mutex_t lock; // the flag word and the stage array
    int32_t iTableSpaceId;
    uint16_t usTableId;
    int32_t iType; // VRKBK_TS_SMS, VRKBK_TS_DMS
    uint32_t ulFlags;
    pstage** apstage; // one per session number
    vrkts* pts;
    pbk* pbkHandle;
    ochaine chaineDelivery; // full buffers to the reader
    pthreadsem semDelivery;
    ochaine chaineFree; // empty buffers to the fillers
    pthreadsem semFree;
    pbkBuffer* pbufCurrent; // the reader's
    bool boEnded;           // the reader's: it has taken the end marker
    int32_t iPageSize;
    int32_t iPagesDelivered;
    int32_t iPagesUnformatted; // SMS: unformatted pages of the object, never staged nor delivered
    uint32_t ulDescPage;       // where the table descriptor continues
    int16_t sDescSlot;
    pthread_t threadUnstaging;
    uint32_t ulUnstagingResult;
    // DMS: the tablespace's consolidated candidate (object id 0), which holds
    // the stages of the pages and the extent set; none for SMS.
    pbkCandidat* pcandConso;
    struct vrkbkExtentSet* pextset; // consolidated candidates only, owned
    struct vrkbkStream* pstream;    // streamed DMS tablespaces: what waits to be placed, owned
    uint32_t ulLostMarker;          // a marker memory did not allow: its failure, read and set atomically
    // The limit of the pointers of its pages (0 until known), copied from the
    // access object before a filler checks a page: that object may be gone
    // while sessions still fill. Read and set atomically.
    uint32_t ulJudgeLimit;
    int32_t iFullWaiting; // page buffers delivered and not yet taken (atomic)
};

// Registers a table object of the image for reading; the candidate, or none
// with *pulRc (VRKBK_RC_NOT_IN_IMAGE, VRKBK_RC_MEMORY).
// Registrations from several threads are serialised.
pbkCandidat* vrkbkRegisterCandidat(pbk* pbk, vrkts* pts, int32_t iTsId, uint16_t usTbId, uint32_t ulFlags,
                                   uint32_t* pulRc);
// Waits until the candidate's descriptor is complete: 0, or the failure
// (0x0113A004 after VRKU466E when the image ended without it).
[[nodiscard]] uint32_t vrkbkInitCandidat(pbkCandidat* pcand);
// The reader stops: no more pages are kept for the candidate.
void vrkbkStopCandidat(pbkCandidat* pcand);

// Page readers plugged into access objects made over the image.
uint8_t* vrkbkReadNextDat(vrkts* pts, uintptr_t* puCursor, uint32_t* pulRc);
// The rows that the check of the last page given listed (the funcPageRows of
// image objects), and its links.
const vrktsPageRow* vrkbkPageRows(const vrkts* pts, uintptr_t uCursor, uint32_t* pulRows, vrktsPageLinks* plinks);
uint8_t* vrkbkReadAbsBckSMSLFPage(vrkts* pts, uint32_t ulPage, uint8_t* pBuffer, int32_t iNbPages, int32_t iSlot,
                                  uint32_t ulReadFlags, uint32_t* pulRc);
uint8_t* vrkbkReadAbsBckSMSLOBPage(vrkts* pts, uint32_t ulPage, uint8_t* pBuffer, int32_t iNbPages, int32_t iSlot,
                                   uint32_t ulReadFlags, uint32_t* pulRc);
// Pool pages of a DMS object from the stages of its tablespace: 0, or
// VRKSTAGE_RC_NOT_HELD for a page the image did not hold, or a stage failure.
uint8_t* vrkbkReadAbsBckDMSPage(vrkts* pts, uint32_t ulPage, uint8_t* pBuffer, int32_t iNbPages, int32_t iSlot,
                                uint32_t ulReadFlags, uint32_t* pulRc);

// The creator of access objects over an image that the storage layer calls
// (vrktsCreateFromBackup): the data object, and its long-field and LOB
// sub-objects when the flags ask for them.
vrkts* vrkbkCreateTs(void* pBackup, int16_t sTsId, uint16_t usTbId, uint32_t ulFlags, uint32_t ulSlot,
                     const ochar* pcharLongTs, uint32_t* pulRc);

// Reads the image for every registered candidate in a thread of its own; 0 or
// the failure of the launch (VRKBK_RC_BUFFERS after VRKU430E, or errno).
[[nodiscard]] uint32_t vrkbkLaunchDispatcher(pbk* pbk);
// Joins the dispatcher and removes the stage files. The readers have ended.
void vrkbkDestroyDispatcher(pbk* pbk);

// ---------------------------------------------------------------------------
// Storage and compression libraries.

// Fills the process-wide table of messages of storage results; later calls do
// nothing.
void vrkbkInitModule();

// Issues the message of storage result iCode for the action ("INIT", "GET",
// "END"), with the instance and partition of the session's request.
void vrkbkReportStorage(const char* pzcInstance, int32_t iPartition, const char* pzcAction, int32_t iCode);

// Loads a vendor storage library and fills the table: 0, VRKBK_RC_DLL_OPEN
// after VRKU447E, or the code of the first entry missing.
[[nodiscard]] uint32_t vrkbkDllLoad(pbkDllTable* pdll, const char* pzcLibrary);

// The init entry of a vendor library: its own init, called with the real and
// effective user ids exchanged, under the permissions lock.
[[nodiscard]] int vrkbkDllSqluvint(const pbkDllTable* pdll, Init_input* pInput, Init_output* pOutput, Return_code* pRc);

// Loads the decompression library of the installation: the path that the
// configuration key "comprlib" names (a relative one under TOPZAL), else
// TOPZAL/lib/db2/libdb2compr.so. An image's own library object (its header
// when one is given) is never written out nor loaded. 0, VRKBK_RC_COMPR_OPEN
// after VRKU447E, or the code of the first entry missing, which the caller
// names (as for a storage library): the path tried is in acPath.
[[nodiscard]] uint32_t vrkbkComprDllLoad(pbkCompr* pcompr, const uint8_t* pObjHeader);

// The configuration key naming the decompression library.
constexpr char VRKBK_COMPR_KEY[] = "comprlib";
