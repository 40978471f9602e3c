// Private to the sources of the output writer: the target list of file names,
// allocation and lock of the writer object, and the writes and writer threads
// of each writer type.
#pragma once

#include "vrkasw.h"

struct vrkaswTargetList
{
    int32_t iNbBaseFile;
    ochar** apcharBaseFile; // name up to its last "."
    ochar** apcharBaseExt;  // after it, or empty
    int32_t iNbBasePath;
    ochar** apcharBasePath;
    int32_t** apiSequence;     // next sequence number of each path
    int32_t* aboSequenceOwned; // 1 when the entry allocated its counter
    int32_t* aiSequenceOwner;  // the path whose counter and base-file index this path uses
    ochar* pcharRefBase;
    ochar* pcharRefExt;
};

vrkaswTargetList* _vrkaswCreateTargetList(int32_t iType, olist* plistPath, olist* plistBaseFile, ochar* pcharRefName,
                                          uint32_t ulFlags, uint32_t* pulRc);
void _vrkaswDestroyTargetList(vrkaswTargetList* ptarget);
// The next file name into a VRKASW_NAME_SIZE buffer; the path index or -1.
int32_t _vrkaswGetNewFilename(vrkasw* pasw, char* pcName, vrkaswWriter* paswWriter, uint32_t* pulRc);
void _vrkaswGetHeaderFilename(vrkasw* pasw, char* pcName);
// Removes the files named as the pieces that would follow the last one each
// path wrote, as far as they go on without a gap; for a created output once
// its threads have ended. 0, or the word of the failure after its message.
[[nodiscard]] uint32_t _vrkaswRemoveLaterPieces(vrkasw* pasw);

vrkasw* _vrkaswAllocate(int32_t iType, uint32_t ulFlags, int32_t iNbGate, int32_t iNbWriter,
                        uint32_t ulBufferRecordSize, int64_t llShmMaxSize, uint32_t* pulRc);
void _vrkaswRelease(vrkasw* pasw);
[[nodiscard]] uint32_t _vrkaswLock(vrkasw* pasw);
[[nodiscard]] uint32_t _vrkaswUnlock(vrkasw* pasw);

vrkaswGate* _vrkaswOpenAsync(vrkasw* pasw, uint32_t* pulRc);
[[nodiscard]] uint32_t _vrkaswGateCloseAsync(vrkaswGate* paswGate);
[[nodiscard]] uint32_t _vrkaswGateFlushAsync(vrkaswGate* paswGate);
void _vrkaswAddToCount(vrkaswGate* paswGate, int32_t iCount);

[[nodiscard]] uint32_t _vrkaswInitWrite(vrkasw* pasw);
[[nodiscard]] uint32_t _vrkaswGateWriteAsync(vrkaswGate* paswGate, const void* pvData, uint32_t ulLen);
[[nodiscard]] uint32_t _vrkaswGateWriteAsyncLimited(vrkaswGate* paswGate, const void* pvData, uint32_t ulLen);
// Hands a buffer to a writer thread of type 2 or 4, counted until the thread
// gives it back; 0 or the post's failure, which leaves it uncounted.
[[nodiscard]] uint32_t _vrkaswPostBuffer(vrkaswWriter* pw, vrkaswBuffer* pbuf);
// Waits until the writer threads have given back every buffer handed to them;
// with boDropFree, once no gate will take a buffer again, the data pages of
// each buffer go back to the system as the buffer comes back.
void _vrkaswAwaitBuffers(vrkasw* pasw, bool boDropFree);
void* _vrkaswWriterProc(void* pvWriter);
void* _vrkaswWriterLimitedProc(void* pvWriter);
// Ends the helper threads once the path threads are joined.
void _vrkaswEndPool(vrkasw* pasw);
[[nodiscard]] uint32_t _vrkaswRecoverAsync(vrkaswWriter* paswWriter, vrkaswBuffer* paswBuffer);

[[nodiscard]] uint32_t _vrkaswInitDeclaredWrite(vrkasw* pasw);
[[nodiscard]] uint32_t _vrkaswGateWriteDeclared(vrkaswGate* paswGate, const void* pvData, uint32_t ulLen);
void* _vrkaswWriterDeclaredProc(void* pvWriter);
