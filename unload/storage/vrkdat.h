// Container data object: where the pages of one table object lie on one
// partition when the table is read from its tablespace containers. One entry
// per container with the container's file name for the object and per-thread
// cache slots; the long-field and LOB objects hang off the data object. It
// maps an extent of the object to a container and an extent inside that
// container, for SMS (extents dealt over the container files in turn) and DMS
// (through the tablespace's stripe map).
//
// Also the records the container page sources work on (the page source, the
// reader thread data and the extent buffer), their open, launch, delivery and
// destroy, and the absolute page reads.
#pragma once

#include "ofail.h"
#include "othread.h"
#include "vrkts.h"

#include <cstdint>
#include <pthread.h>

struct ficcontCont;
struct ficcontTBS;
struct ochaine;
struct ochar;
struct olist;
struct vrkts;

// Return-code words of the module (0x0115; severity 2).
constexpr uint32_t VRKDAT_RC_MEMORY = 0x0115A7D2;          // no resources
constexpr uint32_t VRKDAT_RC_REMOTE_NOT_OPEN = 0x0115A7D3; // remote container not opened
constexpr uint32_t VRKDAT_RC_BAD_TS_TYPE = 0x0115A7D4;     // neither SMS nor DMS
// A page that cannot be handed out; damaged input.
constexpr uint32_t VRKDAT_RC_PAGE_REJECTED = orcDamagedCode(0x01150000, 0x7D5);
constexpr uint32_t VRKDAT_RC_NO_STRIPE = 0x0115A7D6;    // extent beyond the stripe map
constexpr uint32_t VRKDAT_RC_THREAD = 0x0115A000;       // plus the error number
constexpr uint32_t VRKDAT_RC_NOT_LAUNCHED = 0x0115A7D9; // pages asked of a page source that does not run

constexpr int32_t VRKDAT_TS_SMS = 1;
constexpr int32_t VRKDAT_TS_DMS = 2;

// How a consumer takes one page of a filled extent buffer, judged once.
struct vrkdatPageVerdict
{
    const char* pzcWhy;   // VRKDAT_V_REJECTED: the reason
    int16_t sSlot;        // VRKDAT_V_REJECTED: the slot that damages the page, or -1
    uint8_t ucKind;       // VRKDAT_V_...
    uint16_t usRows;      // VRKDAT_V_PAGE: its listed rows, or VRKTS_ROWS_UNLISTED
    vrktsPageLinks links; // VRKDAT_V_PAGE: its links (see vrktsCheckRecords)
};

constexpr uint8_t VRKDAT_V_PAGE = 0;      // handed out: checked, sector bits restored
constexpr uint8_t VRKDAT_V_PAST = 1;      // past the object's pages, without rows of it
constexpr uint8_t VRKDAT_V_ROWS_PAST = 2; // past the page count, yet holding rows of the object
constexpr uint8_t VRKDAT_V_REJECTED = 3;  // damaged: its rows are lost

// An extent buffer: an item of the page sources' chains, its header, then one
// extent of data (ulExtentBytes of the page source).
struct vrkdatExtBuf
{
    void* next;
    void* prev;
    int32_t iContainer;   // container entry of the extent to read
    int64_t llOffset;     // byte offset of the extent from the container's first extent
    int64_t llSlotBase;   // slot buffers of the absolute reads: the container's base
    int32_t lBytesToRead; // one extent
    uint32_t ulPageSize;
    uint32_t ulExtentSize;       // pages; the reader leaves the whole pages read
    int32_t iPagesLeft;          // consumer's count of pages not yet handed out
    uint32_t ulNextOffset;       // consumer's offset of the next page in the data
    uint32_t ulFirstPage;        // object page of the first page in the buffer
    int32_t iReadErrno;          // absolute reads: errno of a read that failed before the extent's end, else 0
    int32_t boJudged;            // the reader judged its pages into pVerdict
    vrkdatPageVerdict* pVerdict; // one a page, after the data; none for absolute reads
    vrktsPageRow* pRows;         // vrktsRowsMax a page: the rows its check listed
    vrkdatExtBuf* pFreed;        // consumer's: a buffer it emptied before this one, not yet given back
    int32_t boPresent;           // scan buffers: made present by the first reader that fills it
    uint8_t* data() { return reinterpret_cast<uint8_t*>(this + 1); }
};

// One container of the object. Slot j of every array is used by consumer j
// alone; DMS objects have one more slot, for the extent-map reads.
struct vrkdatCont
{
    ochar* pcharFile;            // file of this object in the container; owned
    int32_t iIndex;              // position in the container list, from 0
    int32_t iNode;               // partition of the container set
    ficcontCont* pcontDef;       // not owned
    int32_t* aboSlotLoaded;      // 1 while the slot's handle is open
    int32_t* aiSlotFile;         // descriptor, or daemon connection for a remote set
    int32_t* aiSlotExtent;       // extent of this container in the slot's buffer; -1 none
    vrkdatExtBuf** apSlotBuffer; // owned; made by the first absolute read of the slot
    int64_t llFileSize;          // recorded when the file is opened
    int64_t llBaseOffset;        // byte position of the first extent (DMS: header pages)
    int32_t boNamedShort;        // 1 once its end before the object's pages is named (atomic)
};

struct vrkdat;

// Maps an extent of the object to a container entry and an extent inside it.
// The entry is -1 for a DMS extent that no stripe holds; a caller checks it
// against iNbContainer, which also catches a stripe naming a container the set
// lacks, and reports both as VRKDAT_RC_NO_STRIPE.
typedef void (*vrkdatLogical2PhysicalProc)(const vrkdat* pdat, uint32_t ulExtent, int32_t* piContainer,
                                           uint32_t* pulExtentInCont);

struct vrkdat
{
    int32_t iType; // VRKDAT_TS_SMS or VRKDAT_TS_DMS
    int32_t iTbId; // object id (DMS long objects: 0 until their page source opens)
    int32_t iTsId;
    ochar* pcharInstanceUser; // owner of remote files; not owned
    ficcontTBS* pcontTBS;     // container set; not owned
    vrkdat* pdatLF;           // owned; data object only
    vrkdat* pdatLOB;          // owned; data object only
    int32_t iNbContainer;
    int32_t iNbConsumers;
    int32_t boDMS;
    int32_t iMaxReaders; // MAX_READER_THREAD, 0 when absent
    vrkdatLogical2PhysicalProc procLogical2Physical;
    vrkdatCont* aCont; // iNbContainer entries, in the same allocation
};

// The page source of one table object (opened by the page-source layer,
// launched for the data object only). Extent buffers go round: free queue,
// dispatcher (an order on a reader's queue), reader, full queue, a consumer,
// and back to the free queue (two at a time: a consumer keeps an emptied
// buffer in hand while it can take a filled one without waiting, and gives
// both back with the next). The queues are in-process pthreadsems, whose
// end token stays once posted: a null on the free queue stops the
// dispatcher, a null order ends a reader, and the null that the dispatcher
// posts on the full queue once every reader has ended ends every consumer.
struct vrkdatReader;
struct vrkdatPS
{
    vrkdat* pdat;
    vrkts* pts;
    pthread_mutex_t mutexEnd; // boEOF and ulError
    pthreadsem semFree;
    pthreadsem semFull;
    ochaine* pchaineFree;
    ochaine* pchaineFull; // user word: the dispatcher's end code
    int32_t iNbReaders;
    int32_t iNbReadersAlive; // readers started and not yet joined (atomic while the dispatcher runs)
    int32_t iNbExtBuf;
    uint32_t ulExtentBytes;
    int32_t iNbExtents;
    int32_t boEOF;
    vrkdatReader** apThreadData;         // iNbReaders
    vrkdatReader** apThreadContainerMap; // iNbContainer
    pthread_t tidDispatcher;
    int32_t boDispatcher; // tidDispatcher is set
    uint8_t* pObjTab;     // object-table entry while the source opens
    // Launch state, so that a failed launch and the destroy undo the same steps.
    int32_t boMutexEnd;
    int32_t boSemFree;
    int32_t boSemFull;
    vrkdatExtBuf** apExtBuf; // iNbExtBuf buffers, owned whichever queue or consumer holds them
    void* pvExtArea;         // one mapping that holds them all, or none
    size_t ulExtArea;        // its bytes
    uint32_t ulBufferBytes;  // data bytes of a buffer: one extent, less when no file holds one
    uint32_t ulError;        // first failure of the scan (mutexEnd); consumers end with it
    int32_t boStop;          // the dispatcher is to stop (atomic)
    int32_t iFullWaiting;    // filled buffers no consumer took yet (atomic)
    int32_t boKeepFreed;     // a consumer may keep one emptied buffer in hand
};

// The data of one container reader thread, with its own view of the files of
// the containers it serves (by container index), so that it shares nothing
// with the absolute reads of other threads.
struct vrkdatReader
{
    vrkdat* pdat;
    vrkts* pts;
    vrkdatPS* pdatPS;
    pthread_t tid;
    olist* plistRefContainerData; // the vrkdatCont entries it serves
    ochaine* pchaineAction;       // extent buffers to fill; a null order ends it
    pthreadsem threadSemAction;
    int32_t boSemAction;
    int32_t boStarted; // tid is set and not joined
    int32_t* aiFile;   // iNbContainer: descriptor or daemon connection
    int32_t* aboLoaded;
    uint32_t* aulOpenRc;  // why the container's file is not open; reported once
    int64_t* allFileSize; // as found when opened
};

// The data object of a table part with its long-field and LOB objects.
// pcontTBSLong is the long tablespace's set (DMS only) or none. On failure
// the result is none, *pulRc holds the code (VRKDAT_RC_MEMORY after VRKU363E
// or VRKU430E, VRKDAT_RC_BAD_TS_TYPE after VRKU347E naming the set for a set
// neither SMS nor DMS or a long set that is not DMS with a DMS data set) and
// nothing is kept. The sets must have
// their container lists (ficcontGetLocalPart with a container path).
vrkdat* vrkdatCreate(ficcontTBS* pcontTBS, ficcontTBS* pcontTBSLong, int32_t iTsId, int32_t iTbId,
                     ochar* pcharInstanceUser, int32_t iNbConsumers, int32_t iMaxReaders, uint32_t ulTraceFlags,
                     uint32_t* pulRc);

// Closes the open slot handles and releases the object with its entries and
// its long-field and LOB objects; none is accepted.
void vrkdatDestroy(vrkdat* pdat);

// SMS: the container path + "/SQL" + five-digit id + extension; DMS (type 2):
// a copy of the container path. None when memory is short.
ochar* vrkdatBuildContainerFilename(const ochar* pcharPath, const char* pzcExtension, int32_t iTbId, int32_t iType);

// Type of the object's container set, the low two bits of its flags.
int32_t vrkdatDetermineType(const vrkdat* pdat);

// Byte position of a page (object page for SMS, tablespace page for DMS) in
// its container, from the container's base and the extent found by the mapping.
inline int64_t vrkdatPagePosition(int64_t llBase, uint32_t ulExtentInCont, uint32_t ulExtentSize, uint32_t ulPageSize,
                                  uint32_t ulPage)
{
    return llBase + int64_t(ulExtentInCont) * ulExtentSize * ulPageSize + int64_t(ulPage % ulExtentSize) * ulPageSize;
}

// ---------------------------------------------------------------------------
// Pages by number (the absolute page reader of an access object over
// containers) and the slot handles it leaves open.

// Pages past the end of a container; damaged input.
constexpr uint32_t VRKDAT_RC_SHORT_READ = orcDamagedCode(0x01150000, 0x7D7);
constexpr uint32_t VRKDAT_RC_BAD_RANGE = 0x0115A7D8; // pages not inside one extent

// The absolute page reader of an access object whose pSource is a vrkdat (see
// vrktsReadAbsoluteProc). The extent of the pages is read whole into the
// slot's buffer for the container and kept, so that later pages of the same
// extent cost a copy only; the slot's file stays open. Each thread passes its
// own slot. Failures: VRKDAT_RC_MEMORY after VRKU363E, the file tool's code
// after VRKU347E "open", VRKDAT_RC_REMOTE_NOT_OPEN after VRKU347E "exist" or
// "open", VRKDAT_RC_SHORT_READ after VRKU347E "read" when the file or the
// daemon does not hold all the pages asked for, VRKDAT_RC_NO_STRIPE and
// VRKDAT_RC_BAD_RANGE when the pages do not map to one extent of a container.
uint8_t* vrkdatReadAbsDatPage(vrkts* pts, uint32_t ulPage, uint8_t* pBuffer, int32_t iNbPages, int32_t iSlot,
                              uint32_t ulReadFlags, uint32_t* pulRc);

// Closes the open slot handles of the data object and its long-field and LOB
// objects (only the entries of partition iNode when it is 0 or more), and
// forgets their held extents; the slot buffers stay for the next reads.
void vrkdatCloseFiles(vrkdat* pdat, int32_t iNode);

// ---------------------------------------------------------------------------
// Page sources: open and close. The opens read through the access object's
// absolute page reader, slot 0.

// The data object's page source: sets the access object's extent and page
// sizes and its page source; for DMS reads the table's object-table entry
// (the extent map iterator, and the ids of the long-field and LOB objects when
// the entry's flag byte is 0), then page 0 and the table descriptor. None with
// *pulRc set on failure (VRKDAT_RC_MEMORY after VRKU363E, a read's code, a code
// of the object table or extent map, or a descriptor step's code after
// VRKU466E); nothing then hangs off the access object but a map iterator it
// owns.
vrkdatPS* vrkdatOpenPSDat(vrkts* pts, int32_t iNbExtBuf, uint32_t* pulRc);
// The long-field and LOB objects' page sources, opened after the data one
// (DMS: their extent map iterators when the table has such an object). The
// data page source and the buffer count take no part.
vrkdatPS* vrkdatOpenPSLf(vrkdatPS* pPSDat, vrkts* ptsLF, int32_t iNbExtBuf, uint32_t* pulRc);
vrkdatPS* vrkdatOpenPSLob(vrkdatPS* pPSDat, vrkts* ptsLOB, int32_t iNbExtBuf, uint32_t* pulRc);
// Ends and releases a data page source: stops its dispatcher and readers and
// joins them first. 0, or the first failure of its scan (what its consumers
// ended with, or would have). None is accepted.
[[nodiscard]] uint32_t vrkdatPSDestroy(vrkdatPS* pPS);
void vrkdatPSLobLfDestroy(vrkdatPS* pPS);

// ---------------------------------------------------------------------------
// Launch and sequential page delivery.

// Starts page delivery of the access object's data page source: the extent
// buffers, one reader thread per container (at most iMaxReaders, one for a
// remote set) and the read dispatcher. 0, or a failure after its message
// (VRKU430E or VRKU363E with VRKDAT_RC_MEMORY, VRKU359E with VRKDAT_RC_THREAD
// + the error number); a failed launch has stopped and joined every thread it
// started and leaves the page source as opened, for vrkdatPSDestroy.
[[nodiscard]] uint32_t vrkdatLaunchPS(vrkts* pts);

// The access object's next data page (the funcReadNextDatPage of containers):
// a page of the table's object below its page count, checked, its sector bits
// restored, from the extent buffer that *puCursor holds; valid until the
// consumer's next call. At the end none, with *pulRc VRKTS_RC_EOF when every
// extent was read and every page was whole, else the first failure of the
// scan (a missing container, a failed or short read, a failed extent map, a
// damaged page), each reported once with its message where it happened.
// Several consumers call it at once, each with its own cursor, 0 at first.
uint8_t* vrkdatReadNextDat(vrkts* pts, uintptr_t* puCursor, uint32_t* pulRc);

// The rows that the check of the cursor's last page listed (the funcPageRows
// of containers), and its links.
const vrktsPageRow* vrkdatPageRows(const vrkts* pts, uintptr_t uCursor, uint32_t* pulRows, vrktsPageLinks* plinks);

// 0 when the page belongs to the data object's tablespace and object, is a
// data page of revision 3 or 4, carries the expected object page number below
// the object's page count and has its sector check bits; else
// VRKDAT_RC_PAGE_REJECTED with a debug line, and the reason in *ppzcWhy when
// given. The page is as read, its sector bits not yet restored.
[[nodiscard]] uint32_t vrkdatCheckPage(const vrkdat* pdat, const vrkts* pts, const uint8_t* pPage, uint32_t ulExpected,
                                       const char** ppzcWhy = nullptr);
