// Subsystem writer/ — output writer: gates, buffers, writer threads, file
// names, LOB files. Uses config.
//
// Output writer. Producers open a gate on a writer, copy records through it
// into buffers and close it; writer threads, one per target path, write the
// full buffers into output files (types 2 and 4) or LOB files (type 1). A
// writer lives in one heap block or, so that forked producers can use it, in
// System V shared memory with System V semaphores for its lock and queues.
#pragma once

#include "ochaine.h"
#include "othread.h"

#include <atomic>
#include <cstdint>
#include <pthread.h>

struct ochar;
struct olist;
struct odict;
struct vrktask;

// Writer types.
constexpr int32_t VRKASW_T_DECLARED_WRITE = 1;      // LOB files: declare an item, then write it
constexpr int32_t VRKASW_T_ASYNC_WRITE = 2;         // output data files
constexpr int32_t VRKASW_T_ASYNC_LIMITED_WRITE = 4; // data files under MAXROWS / SIZELIMIT

// Writer flags; the creator gives all but the last.
constexpr uint32_t VRKASW_F_SHARED = 0x2;
constexpr uint32_t VRKASW_F_APPEND = 0x10;
constexpr uint32_t VRKASW_F_CREATE = 0x20;
constexpr uint32_t VRKASW_F_STDOUT = 0x40;
constexpr uint32_t VRKASW_F_OWN_HEADER = 0x80;
constexpr uint32_t VRKASW_F_HEADER_ALL = 0x100;
constexpr uint32_t VRKASW_F_HEADER_FIRST = 0x200;
constexpr uint32_t VRKASW_F_HEADER_EXTERNAL = 0x400;
constexpr uint32_t VRKASW_F_LLS = 0x800;
constexpr uint32_t VRKASW_F_LOCKED_NAMING = 0x1000;
constexpr uint32_t VRKASW_F_ONE_WRITER = 0x2000; // the path's thread writes every buffer itself
constexpr uint32_t VRKASW_F_STARTED = 0x80000000;

// Return-code words (module 0x11A).
constexpr uint32_t VRKASW_RC_LIMIT = 0x011A8001;       // MAXROWS or SIZELIMIT reached (severity 0)
constexpr uint32_t VRKASW_RC_NOT_OPEN = 0x011A9001;    // close of a gate that is not open
constexpr uint32_t VRKASW_RC_NO_TAKER = 0x011A9002;    // no writer thread left to take a buffer
constexpr uint32_t VRKASW_RC_MOVED = 0x011A9003;       // a path failed; another took its buffers (warning)
constexpr uint32_t VRKASW_RC_RESOURCE = 0x011AA000;    // | errno: memory, IPC or thread
constexpr uint32_t VRKASW_RC_NO_BASEFILE = 0x011AA7D1; // empty base-file list
constexpr uint32_t VRKASW_RC_PIECE = 0x011AA7D3;       // piece longer than the declared rest
constexpr uint32_t VRKASW_RC_STOPPED = 0x011AA7D4;     // the gate's output can no longer be written
constexpr uint32_t VRKASW_RC_NO_NAME = 0x011AA7D5;     // every file name is used up
constexpr uint32_t VRKASW_RC_NO_GATE = 0x011AA7D6;     // every gate is open
constexpr uint32_t VRKASW_RC_STRING = 0x011AA7D7;      // a name string could not be made
constexpr uint32_t VRKASW_RC_TOO_LONG = 0x011AA7D8;    // a record larger than a buffer, or a name
                                                       // longer than a name area
constexpr uint32_t VRKASW_RC_NO_STDOUT = 0x011AC001;   // LOB files to standard output

// Added to iBufferOut by a writer thread that can no longer take its queue:
// the buffers in it never come back.
constexpr int32_t VRKASW_BUFFERS_STRANDED = 1 << 30;

// Bytes of every file-name area.
constexpr int VRKASW_NAME_SIZE = 256;

// Buffer sizes: requests are clamped to these and rounded up to whole pages.
constexpr int32_t VRKASW_BUFFER_MIN = 0x40000;
constexpr int32_t VRKASW_BUFFER_MAX = 0x200000;

struct vrkasw;
struct vrkaswGate;
struct vrkaswWriter;
struct vrkaswTargetList;

typedef uint32_t (*vrkaswWriteProc)(vrkaswGate* paswGate, const void* pvData, uint32_t ulLen);
typedef vrkaswGate* (*vrkaswOpenProc)(vrkasw* pasw, uint32_t* pulRc);
typedef uint32_t (*vrkaswGateProc)(vrkaswGate* paswGate);
// Called for every finished output file (the records in it and the link's
// task) and every separate header file (0 records, no task).
typedef void (*vrkaswEndingProc)(const char* pzcFile, int64_t llRecords, void* pEndingParm, vrktask* ptask);

// Buffer flag of type 1: close the LOB file after this buffer.
constexpr uint32_t VRKASW_BUF_CLOSE = 4;

struct vrkaswBuffer
{
    void* next; // place in a free list or an action queue
    void* prev;
    vrkasw* powner;
    vrkaswWriter* pwriter; // types 2 and 4: the thread that writes it
    vrkaswGate* pgate;     // type 1: the gate that owns it
    char acFilename[260];  // type 1: the LOB file its bytes belong to
    uint32_t ulBufFlags;
    uint32_t ulSize; // room of the data area
    uint32_t ulFill; // types 2 and 4: the bytes after which its gate hands it on
    uint32_t ulUsed;
    uint32_t ulRecords; // write calls whose data it holds
    int64_t llPosition; // type 1: file position of its first byte; types 2 and 4: its reserved offset
    int32_t iTargetFd;  // types 2 and 4: the file a helper writes it into
    char* pcData;
};

// Most helpers that write one path's buffers: the kernel writes the buffered
// pages of one file one writer at a time, and a second helper only spins on
// the file's lock, on a core a producer needs.
constexpr int32_t VRKASW_POOL_MAX = 1;

// A helper thread of the pool that writes sealed buffers at their offsets.
struct vrkaswPoolThread
{
    vrkasw* powner;
    pthread_t thread;
};

// One writer thread and its target path.
struct vrkaswWriter
{
    vrkasw* powner;
    ochaine chaineAction;
    pthreadsem threadSemAction;
    pthread_t thread;
    int32_t iWriter;        // index in apWriter and of the target path
    int32_t iBaseFile;      // base file the path is naming
    int64_t llFileSize;     // data bytes in the current file (headers not counted)
    int64_t llFileRecords;  // records in the current file
    uint32_t ulHeaderState; // bit 0: the header is written
    int32_t iFd;
    int32_t boActive; // 0 once the thread has failed
    char acFilename[VRKASW_NAME_SIZE];
    int32_t* aiLobFd;         // type 1: the LOB file of each gate, -1 for none
    void* (*procBody)(void*); // the thread's body, behind its start
};

struct vrkaswGate
{
    vrkasw* powner;
    vrkaswBuffer* bufferCurrent;
    vrkaswWriter* pwriterLob; // type 1: thread of the current LOB file
    int32_t iLobPath;
    int32_t iGateIndex;
    uint32_t ulLeft; // type 1: bytes of the declared item still to come
    int32_t boFileOpen;
    int32_t boStopped; // set once nothing written through the gate can reach a file
    int64_t llFileMaxSize;
    int64_t llOffset;
    int64_t llGateBytes;
    uint32_t ulTaken; // data buffers taken: the first ones are handed on sooner
    char acFilename[VRKASW_NAME_SIZE];
    ochaine chaineBuffer; // type 1: the gate's own free buffers
    pthreadsem threadSemFree;
};

// Closed gates, last closed on top. Its slots lie in the writer's memory, so
// producers of a shared writer in other processes see one stack.
struct vrkaswGateStack
{
    int32_t iCount;
    int32_t iSize;
    vrkaswGate** apGate;
};

struct vrkasw
{
    // Atomic: the creator sets and clears bits (started, header written)
    // while the writer threads it started read the word.
    std::atomic<uint32_t> ulFlags;
    int32_t iType;
    int32_t iPartition; // negative: the output is not split by partition
    int32_t iError;     // 1 once the writer is marked failed
    int32_t iConfirmed; // producers that said all their records went through their gates
    int64_t llRowCount;
    int64_t llMaxRows;
    int64_t llByteCount;
    int64_t llSizeLimit;
    int64_t llFileMaxSize;
    int32_t iMaxFile;
    vrkaswTargetList* ptargetList;
    vrkaswWriteProc funcWrite;
    vrkaswOpenProc funcOpen;
    vrkaswGateProc funcClose;
    vrkaswGateProc funcFlush;
    vrkaswEndingProc funcEnding;
    void* pEndingParm;
    vrktask* ptaskEnding;
    ochar* pcharHeader;
    ochar* pcharHeaderName;
    ochar* pcharTrailer; // owned: what each file whose header it holds ends with; none
    pthread_mutex_t mutexWriter;
    int32_t iNextPath;
    int32_t iOpenedGate;
    int32_t iRecoverWriter;
    int32_t iNbWriter; // threads started
    vrkaswWriter** apWriter;
    int32_t iNbGate;
    vrkaswGate** apGate;
    ochaine chaineFreeBuffer;
    int32_t iShmId;
    odict* pdictShm;
    int32_t iSemId;
    pthreadsem threadSemFree;
    vrkaswGateStack stackFreeGate;
    int32_t iNbBuffer;
    // Buffers handed to the writer threads of types 2 and 4 and not yet given
    // back; a thread whose queue broke adds VRKASW_BUFFERS_STRANDED.
    int32_t iBufferOut;
    int32_t iNbPath;       // writer-thread records allocated, one per target path
    uint32_t ulBufferSize; // data area of every buffer
    int32_t boTooLongSaid; // a record larger than a buffer has had its message
    // Helpers of a one-path writer on a regular file. They live in the
    // creating process only; the path's thread reserves each buffer's range.
    int32_t iNbPool;
    vrkaswPoolThread apoolThread[VRKASW_POOL_MAX];
    ochaine chainePool;
    pthreadsem threadSemPool;
    pthread_mutex_t mutexPool; // guards the four words below
    pthread_cond_t condPool;   // signalled when iPoolPending reaches 0
    int32_t iPoolPending;      // buffers handed to helpers and not yet written
    int32_t boPoolFailed;
    int32_t iPoolErrno;     // of the failed write with the lowest offset
    int64_t llPoolFailedAt; // where the file must end: the first range not written whole
};

// ---------------------------------------------------------------------------
// Public operations, in calling order.

// Builds the writer and starts its threads. The buffer size is clamped to
// 256 KiB .. 2 MiB and rounded up to 4 KiB; a file size, size limit or row
// count that is not positive sets no limit. The lists hold ochar references:
// base file names, and directories (ending with "/") or none. The segment
// limit bounds each shared-memory segment (0: none). None with *pulRc set when
// the writer could not be built; the writer with *pulRc set when its threads
// could not all be started (open no gate on it, destroy it).
vrkasw* vrkaswCreate(int32_t iType, int32_t iNbGate, int32_t iBufferSize, int64_t llFileMaxSize, int64_t llSizeLimit,
                     int64_t llMaxRows, uint32_t ulFlags, olist* plistBaseFile, olist* plistPath, int32_t iPartition,
                     vrkaswEndingProc funcEnding, int64_t llShmMaxSize, void* pEndingParm, vrktask* ptaskEnding,
                     ochar* pcharHeader, ochar* pcharHeaderName, uint32_t* pulRc);

// Gives the writer the bytes that end each file it closes whole after its
// header (a format's closing record): every file when each has its header,
// else the last. The writer owns them from then on. Set before any gate
// writes; none sets nothing.
void vrkaswSetTrailer(vrkasw* pasw, ochar* pcharTrailer) noexcept;

// Starts the threads of a type 2 or 4 writer that is not started; else 0.
[[nodiscard]] uint32_t vrkaswInit(vrkasw* pasw);

inline vrkaswGate* vrkaswOpen(vrkasw* pasw, uint32_t* pulRc)
{
    return pasw->funcOpen(pasw, pulRc);
}

// One record (types 2 and 4) or one piece of a declared item (type 1).
[[nodiscard]] inline uint32_t vrkaswGateWrite(vrkaswGate* paswGate, const void* pvData, uint32_t ulLen)
{
    return paswGate->powner->funcWrite(paswGate, pvData, ulLen);
}

// A record written in place (types 2 and 4): *ppcRoom gets room for ulMax
// bytes in the gate's current buffer, where the producer builds the record
// and then takes it with vrkaswGateCommit, so that it is not copied again;
// nothing else writes through the gate in between. *ppcRoom is none, with 0,
// where records must go through vrkaswGateWrite (LOB files, caps on rows or
// bytes, ulMax past a buffer). Else 0, or the failure a write would have had
// (a stopped gate, a buffer that could not be handed on or taken).
[[nodiscard]] uint32_t vrkaswGateRoomSlow(vrkaswGate* paswGate, uint32_t ulMax, unsigned char** ppcRoom);

// Whether the writer ever gives room in place: never to LOB files or under
// caps on rows or bytes, which vrkaswCreate fixes (standard output's size cap
// is cleared there already, and only cleared again later).
inline bool vrkaswGivesRoom(const vrkasw* pasw)
{
    return pasw->iType != VRKASW_T_DECLARED_WRITE && pasw->llMaxRows == 0 &&
           __atomic_load_n(&pasw->llSizeLimit, __ATOMIC_RELAXED) == 0;
}

// The room left in the gate's current buffer for records built in place one
// after another, without handing the buffer on: *ppcRoom and its bytes; none
// and 0 where vrkaswGateRoom could not give room in this buffer (no buffer
// yet, a writer that never gives room, a stopped gate). The records built
// there are taken with vrkaswGateCommitRecords.
inline uint32_t vrkaswGateRoomLeft(vrkaswGate* paswGate, unsigned char** ppcRoom)
{
    vrkaswBuffer* pbuf = paswGate->bufferCurrent;
    if (pbuf == nullptr || !vrkaswGivesRoom(paswGate->powner) ||
        __atomic_load_n(&paswGate->boStopped, __ATOMIC_RELAXED)) {
        *ppcRoom = nullptr;
        return 0;
    }
    *ppcRoom = reinterpret_cast<unsigned char*>(pbuf->pcData) + pbuf->ulUsed;
    return pbuf->ulFill - pbuf->ulUsed;
}

[[nodiscard]] inline uint32_t vrkaswGateRoom(vrkaswGate* paswGate, uint32_t ulMax, unsigned char** ppcRoom)
{
    // Inline for the usual case, a buffer with room and nothing to check.
    if (vrkaswGateRoomLeft(paswGate, ppcRoom) >= ulMax && *ppcRoom != nullptr)
        return 0;
    return vrkaswGateRoomSlow(paswGate, ulMax, ppcRoom);
}

// Takes ulRecords records built one after another at the room, ulLen bytes
// in all: the buffer counts them as that many writes.
inline void vrkaswGateCommitRecords(vrkaswGate* paswGate, uint32_t ulLen, uint32_t ulRecords)
{
    vrkaswBuffer* pbuf = paswGate->bufferCurrent;
    pbuf->ulUsed += ulLen;
    pbuf->ulRecords += ulRecords;
}

// Takes the ulLen bytes built at the room as one record.
inline void vrkaswGateCommit(vrkaswGate* paswGate, uint32_t ulLen)
{
    vrkaswGateCommitRecords(paswGate, ulLen, 1);
}

// Hands a data gate's partly filled buffer to its writer now, by a producer
// that writes nothing more before the close: its last records are written
// while the other producers still work, not after the last of them. 0, or
// the failure of the hand-over.
[[nodiscard]] inline uint32_t vrkaswGateFlush(vrkaswGate* paswGate)
{
    return paswGate->powner->funcFlush(paswGate);
}

[[nodiscard]] inline uint32_t vrkaswGateClose(vrkaswGate* paswGate)
{
    return paswGate->powner->funcClose(paswGate);
}

inline void vrkaswNotifyError(vrkasw* pasw)
{
    __atomic_store_n(&pasw->iError, 1, __ATOMIC_RELAXED);
}

// A producer, in whatever process, says that every record it meant for the
// writer went through its gates, closed without error. The writer keeps the
// count for its creator, who alone knows how many producers must say so:
// a producer that died said nothing.
inline void vrkaswConfirm(vrkasw* pasw)
{
    __atomic_add_fetch(&pasw->iConfirmed, 1, __ATOMIC_RELEASE);
}

inline int32_t vrkaswConfirmed(const vrkasw* pasw)
{
    return __atomic_load_n(&pasw->iConfirmed, __ATOMIC_ACQUIRE);
}

// Type 1: declares the next LOB item of ulLen bytes and gives its location in
// pcLocation (at least VRKASW_NAME_SIZE + 48 bytes) with its length; on failure
// an empty location and length 0.
[[nodiscard]] uint32_t vrkaswDeclareWrite(vrkaswGate* paswGate, uint32_t ulLen, char* pcLocation,
                                          uint32_t* pulLocationLen);

// Closes the gates still open, ends the threads after they wrote every buffer
// handed to them, releases everything. 0, or the last failure of a thread of
// the highest level (VRKASW_RC_MOVED when a path failed and others wrote its
// buffers: no row is lost).
[[nodiscard]] uint32_t vrkaswDestroy(vrkasw* pasw);

// VRKU347E for each output or LOB file that this process has open, left
// incomplete by the signal: the interrupt handler's namer (osignal.h), safe
// in a signal handler.
void vrkaswNameOpenFiles(int iSignal) noexcept;
