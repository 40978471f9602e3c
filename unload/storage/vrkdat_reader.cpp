// Container reader threads: each opens the files of the containers it serves
// once, then reads one extent per order into the buffer that comes with the
// order and hands the buffer to the consumers, its pages judged when filled
// buffers already wait for them. A reader never ends before its
// null order, whatever failed: every order it takes goes on to the full queue,
// so neither the dispatcher nor the consumers wait for a reader that gave up.
// Each failure is reported once with its file and reaches the scan's failure
// word.
#include "vrkdat.h"

#include "oassert.h"
#include "ochaine.h"
#include "olist.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "othread.h"
#include "otools.h"
#include "vrk3ficcont.h"
#include "vrk3tools.h"
#include "vrkdat_int.h"
#include "vrkts.h"
#include "zalnet_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

OMSGS_MODULE("$DAT", "$DATD");

namespace {

const char* _vrkdatText(const ochar* pchar)
{
    return pchar != nullptr ? pchar->data.pcBuffer : "";
}

// Opens the file of one container; the reason it cannot goes to aulOpenRc.
void _vrkdatReaderOpen(vrkdatReader* pr, const vrkdatCont* pCont)
{
    const vrkdat* pdat = pr->pdat;
    int32_t i = pCont->iIndex;
    const char* pzcFile = _vrkdatFileName(pCont);
    if (!pdat->pcontTBS->boRemote) {
        OMSGS_TRACE("Open Container local |%s|\n", pzcFile);
        uint32_t ulRc = 0;
        int64_t llSize = toolsSizeFile(pzcFile, &ulRc, 0, 1);
        omsgsDebug("Local file %s size: %lld\n", pzcFile, (long long)llSize);
        if (llSize < 0) {
            OMSGS_TRACE("GetSize on |%s| on tid %ld returned 0x%x\n", pzcFile, (long)pthread_self(), ulRc);
            pr->aulOpenRc[i] = ulRc;
            return;
        }
        int fd = toolsOpenFile(pzcFile, &ulRc, 0, 1);
        omsgsDebug("Reader %ld -> container %d: fid = %d, loaded = %d\n", (long)pthread_self(), i, fd, fd >= 0);
        if (fd < 0) {
            pr->aulOpenRc[i] = ulRc;
            return;
        }
        pr->aiFile[i] = fd;
        pr->allFileSize[i] = llSize;
        pr->aboLoaded[i] = 1;
        return;
    }
    OMSGS_TRACE("Open Container remote\n");
    const char* pzcHost = _vrkdatText(pdat->pcontTBS->pcharNetname);
    const char* pzcUser = _vrkdatText(pdat->pcharInstanceUser);
    char* pzcError = nullptr;
    int iPages = 0;
    // Not under the permissions lock: the client takes it itself to read the
    // installation's key, and the lock is not recursive.
    if (iSOCKETexistFile(pzcHost, pzcUser, pzcFile, static_cast<int>(pdat->pcontTBS->ulPageSize), &iPages, &pzcError) !=
        0) {
        pr->aulOpenRc[i] = VRKDAT_RC_REMOTE_NOT_OPEN;
    } else {
        int64_t llSize = 0;
        int iConn = iSOCKETopenFile(pzcHost, pzcUser, pzcFile, &llSize, &pzcError);
        if (iConn < 0) {
            pr->aulOpenRc[i] = VRKDAT_RC_REMOTE_NOT_OPEN;
        } else {
            omsgsDebug("Remote file %s size: %lld\n", pzcFile, (long long)llSize);
            pr->aiFile[i] = iConn;
            pr->allFileSize[i] = llSize;
            pr->aboLoaded[i] = 1;
        }
    }
}

// The container of an order is not open: reported the first time, after
// which aboLoaded says so (-1).
void _vrkdatNotOpen(vrkdatReader* pr, const vrkdatCont* pCont)
{
    int32_t i = pCont->iIndex;
    if (pr->aboLoaded[i] < 0)
        return;
    uint32_t ulRc = pr->aulOpenRc[i] != 0 ? pr->aulOpenRc[i] : VRKDAT_RC_REMOTE_NOT_OPEN;
    const char* pzcWhy = (ulRc & 0xFFFFF000u) == TOOLS_RC_ERRNO ? toolsGetError(static_cast<int>(ulRc - TOOLS_RC_ERRNO))
                                                                : "the daemon could not open it";
    // The container is read as the instance owner, whom a refusal names:
    // the caller may well have the right.
    char acWhy[320];
    const char* pzcUser = _vrkdatText(pr->pdat->pcharInstanceUser);
    if (ulRc == TOOLS_RC_ERRNO + EACCES && *pzcUser != '\0') {
        std::snprintf(acWhy, sizeof acWhy, "%s to user %.64s, as whom the run reads the database", pzcWhy, pzcUser);
        pzcWhy = acWhy;
    }
    omsgsFMTEDO(vrku347e, "open", _vrkdatFileName(pCont), pzcWhy);
    _vrkdatSetError(pr->pdatPS, ulRc);
    pr->aboLoaded[i] = -1;
}

// Reads whole pages of a local file from llPos: bytes read, or -1 with errno.
// The tool reads on through interrupts and short counts to the count or the end.
int64_t _vrkdatReadLocal(int fd, uint8_t* pData, int64_t llLen, int64_t llPos)
{
    return toolsReadFileAtPos(fd, pData, static_cast<size_t>(llLen), llPos);
}

// Reads the extent of one order into its buffer; the buffer's ulExtentSize
// becomes the number of whole pages it holds.
void _vrkdatServe(vrkdatReader* pr, vrkdatExtBuf* pBuf)
{
    vrkdat* pdat = pr->pdat;
    OASSERT(pBuf->iContainer >= 0 && pBuf->iContainer < pdat->iNbContainer);
    vrkdatCont* pCont = &pdat->aCont[pBuf->iContainer];
    int32_t i = pCont->iIndex;
    uint32_t ulPageSize = pBuf->ulPageSize;
    omsgsDebug("Read Extend #%lld from container #%i (%i), offset = %lld\n",
               (long long)(pBuf->llOffset / (pBuf->lBytesToRead > 0 ? pBuf->lBytesToRead : 1)), pBuf->iContainer, i,
               (long long)pCont->llBaseOffset);
    pBuf->ulExtentSize = 0;
    if (pr->aboLoaded[i] != 1) {
        _vrkdatNotOpen(pr, pCont);
        return;
    }
    int64_t llPos = pCont->llBaseOffset + pBuf->llOffset;
    int64_t llLen = pr->allFileSize[i] - llPos;
    if (llLen > pBuf->lBytesToRead)
        llLen = pBuf->lBytesToRead;
    int64_t llRead = 0;
    int iErr = 0;
    const char* pzcError = nullptr;
    if (llLen > 0 && !pdat->pcontTBS->boRemote) {
        llRead = _vrkdatReadLocal(pr->aiFile[i], pBuf->data(), llLen, llPos);
        if (llRead < 0) {
            iErr = errno;
            OMSGS_TRACE("Local read error %d (%s)\n", iErr, toolsGetError(iErr));
            llRead = 0;
        }
    } else if (llLen > 0) {
        // Page by page: each request stays far below the network's block limit.
        int32_t lBlock = static_cast<int32_t>(llPos / ulPageSize);
        for (int64_t ll = 0; ll < llLen / ulPageSize; ll++) {
            char* pzcNet = nullptr;
            int iGot =
                iSOCKETreadFile(pr->aiFile[i], lBlock + static_cast<int32_t>(ll), static_cast<int32_t>(ulPageSize),
                                reinterpret_cast<char*>(pBuf->data()) + ll * ulPageSize, &pzcNet);
            if (iGot != static_cast<int>(ulPageSize)) {
                pzcError = pzcNet != nullptr ? pzcNet : "short answer";
                if (iGot < 0) {
                    // The failed fetch has closed the connection.
                    pr->aboLoaded[i] = 0;
                    pr->aulOpenRc[i] = VRKDAT_RC_REMOTE_NOT_OPEN;
                }
                break;
            }
            llRead += ulPageSize;
        }
    }
    uint32_t ulPages = static_cast<uint32_t>(llRead / ulPageSize);
    pBuf->ulExtentSize = ulPages;

    // The pages of the object that this extent must give; fewer is data lost.
    const vrkts* pts = pr->pts;
    uint32_t ulWanted = 0;
    if (pBuf->ulFirstPage < pts->ulNbPages) {
        ulWanted = pts->ulNbPages - pBuf->ulFirstPage;
        if (ulWanted > pts->ulExtentSize)
            ulWanted = pts->ulExtentSize;
    }
    if (ulPages < ulWanted && iErr == 0 && pzcError == nullptr) {
        // The file ends before the pages its object claims: a cut container.
        if (!_vrkdatFirstShort(pCont))
            _vrkdatSetError(pr->pdatPS, VRKDAT_RC_SHORT_READ);
        else
            _vrkdatSetError(pr->pdatPS,
                            orcDamaged(VRKDAT_RC_SHORT_READ, _vrkdatFileName(pCont),
                                       "%u of the %u pages of object %d from page %u at byte %lld: end of file",
                                       ulPages, ulWanted, pdat->iTbId, pBuf->ulFirstPage, (long long)llPos));
    } else if (ulPages < ulWanted) {
        char acWhy[200];
        std::snprintf(acWhy, sizeof acWhy, "%u of the %u pages of object %d from page %u at byte %lld: %s", ulPages,
                      ulWanted, pdat->iTbId, pBuf->ulFirstPage, (long long)llPos,
                      iErr != 0 ? toolsGetError(iErr) : pzcError);
        _vrkdatSetError(pr->pdatPS,
                        orcFail(iErr != 0 ? TOOLS_RC_ERRNO + static_cast<uint32_t>(iErr) : VRKDAT_RC_SHORT_READ,
                                vrku347e, "read", _vrkdatFileName(pCont), acWhy));
    }
}

void _vrkdatReaderClose(vrkdatReader* pr)
{
    for (int32_t i = 0; i < pr->pdat->iNbContainer; i++) {
        if (pr->aboLoaded[i] != 1)
            continue;
        if (pr->pdat->pcontTBS->boRemote) {
            char* pzcError = nullptr;
            // Closing a remote file after its use or failure loses nothing.
            (void)iSOCKETcloseFile(pr->aiFile[i], &pzcError);
        } else {
            close(pr->aiFile[i]);
        }
        pr->aboLoaded[i] = 0;
    }
}

} // namespace

void* _vrkdatContainerReaderProc(void* pvReader)
{
    auto* pr = static_cast<vrkdatReader*>(pvReader);
    if (pr == nullptr) {
        OMSGS_TRACE("Error Starting datReaderThread with NULL pdata\n");
        return reinterpret_cast<void*>(uintptr_t(VRKDAT_RC_READER_START));
    }
    OASSERT(pr->plistRefContainerData != NULL);
    OMSGS_TRACE("Start Container reader pid = %ld\n", (long)pthread_self());
    vrkdatPS* pPS = pr->pdatPS;
    for (void* pitem = pr->plistRefContainerData->pitemTop; pitem != nullptr;
         pitem = static_cast<olistRefItem*>(pitem)->next)
        _vrkdatReaderOpen(pr, static_cast<const vrkdatCont*>(static_cast<olistRefItem*>(pitem)->pRef));

    for (;;) {
        int32_t iErr = 0;
        auto* pBuf = static_cast<vrkdatExtBuf*>(othreadSemWait(&pr->threadSemAction, pr->pchaineAction, &iErr));
        if (iErr != 0)
            OMSGS_TRACE("othreadSemWait return iRc 0x%x onreader tid %ld\n", (unsigned)iErr, (long)pthread_self());
        if (pBuf == nullptr)
            break;
        _vrkdatMakePresent(pPS, pBuf);
        _vrkdatServe(pr, pBuf);
        _vrkdatJudgeBuffer(pPS, pBuf);
        // Released: whoever reads the count sees the verdicts of the buffers it counts.
        std::atomic_ref<int32_t>(pPS->iFullWaiting).fetch_add(1, std::memory_order_release);
        // A post fails only when the set is gone, and then every wait on it fails too: nobody waits for ever.
        (void)othreadSemPost(&pPS->semFull, pPS->pchaineFull, pBuf);
    }
    OMSGS_TRACE("Action without buffer for container reader -> EOF\n");
    OMSGS_TRACE("Prepare to End Reader Thread tid = %ld\n", (long)pthread_self());
    _vrkdatReaderClose(pr);
    OMSGS_TRACE("End Container reader pid = %ld\n", (long)pthread_self());
    return nullptr;
}
