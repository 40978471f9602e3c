// What the files of the container data module share: the thread procedures
// of the pipeline and the page source's failure word.
#pragma once

#include "ochar.h"
#include "vrkdat.h"

#include <cstdint>

// Exit values of the pipeline's threads.
constexpr uint32_t VRKDAT_RC_READER_START = 0x0113A003; // a reader without its data

// Read flag of vrkdatReadAbsDatPage beside those of vrkts: the pages asked for
// only, straight into the caller's buffer, for a page read once whose extent
// the scan reads anyway (page 0). An extent the slot holds still serves.
constexpr uint32_t VRKDAT_READ_PAGES_ONLY = 0x100;

// Reader thread: opens the files of its containers, then reads one extent per
// order until a null order. Its exit value is 0 or the first failure it met.
void* _vrkdatContainerReaderProc(void* pvReader);

// Dispatcher thread: walks the object's extents, orders them from the readers,
// then ends the readers, joins them and posts the end on the full queue. Its
// exit value is 0 or the scan's first failure.
void* _vrkdatReadDispatcher(void* pvPS);

// Records a failure of the scan; the first one stays.
void _vrkdatSetError(vrkdatPS* pPS, uint32_t ulRc);
// The scan's first failure so far, or 0.
[[nodiscard]] uint32_t _vrkdatGetError(vrkdatPS* pPS);

// The verdict on page ulIndex of a filled buffer. A page handed out has its
// sector bits restored, so a page is judged once, by its reader or by the
// consumer that takes it.
vrkdatPageVerdict _vrkdatJudgePage(const vrkdatPS* pPS, vrkdatExtBuf* pBuf, uint32_t ulIndex);

// A reader judges the pages it has just read, while they are in its cache,
// when filled buffers are already waiting: the consumers are then the slower
// side. Otherwise the consumers wait for pages and judge them themselves.
void _vrkdatJudgeBuffer(vrkdatPS* pPS, vrkdatExtBuf* pBuf);

// Makes a scan buffer's pages present in one call before its first read, in
// the reader that fills it: the launch then costs no page, and a buffer the
// scan never fills costs none. Where the system has no such advice the
// pages fault in as they are read.
void _vrkdatMakePresent(const vrkdatPS* pPS, vrkdatExtBuf* pBuf);

// Releases what a launch built (buffers, queues, reader data); the threads
// have ended. The page source is as opened afterwards.
void _vrkdatUnlaunch(vrkdatPS* pPS);

// The file name of a container entry, for messages and opens.
inline const char* _vrkdatFileName(const vrkdatCont* pCont)
{
    return pCont->pcharFile->data.pcBuffer;
}

// True for the first reader that meets the container's end before its
// object's pages: one end is one fault, so only that reader names the file
// and the later ones keep the code alone.
inline bool _vrkdatFirstShort(vrkdatCont* pCont)
{
    return __atomic_exchange_n(&pCont->boNamedShort, 1, __ATOMIC_ACQ_REL) == 0;
}

// Bytes of an extent buffer for a file of llFileSize bytes: one extent, or the
// whole pages that cover the file when it is smaller (a small object, or damage
// that made the extent larger than the file). At least one page.
uint32_t _vrkdatBufferBytes(uint32_t ulExtentBytes, uint32_t ulPageSize, int64_t llFileSize);

// The two mappings. SMS: container (extent + object id) mod n, extent / n in
// it. DMS: the stripe holding the tablespace extent, its container in turn,
// plus the extents that container holds in earlier stripes.
void _vrkdatLogical2PhysicalSMS(const vrkdat* pdat, uint32_t ulExtent, int32_t* piContainer, uint32_t* pulExtentInCont);

void _vrkdatLogical2PhysicalDMS(const vrkdat* pdat, uint32_t ulExtent, int32_t* piContainer, uint32_t* pulExtentInCont);
