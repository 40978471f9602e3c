// Stand-in for the remote file client (see zalnet_file_double.h).
#include "zalnet_file_double.h"

#include "ochar.h"
#include "othread.h"

#include <algorithm>
#include <cstring>

// Plays a remote file server from memory. gzalnetFileDouble holds the answers a test sets and the
// record of what was called, while gserved holds the one image being read. An open picks the
// image, reads move its position, and a close or a failed read ends it. With no images set, an
// open only reports llFileSize and reads fail.
ZalnetFileDouble gzalnetFileDouble;

namespace {

// The image being served and its read position; the connection is open while
// boOpen holds.
struct ServedFile
{
    bool boOpen = false;
    std::string strImage;
    int64_t llPos = 0;
};
// There is a single connection: reads go to this image whatever descriptor they are given, and a
// new open replaces it.
ServedFile gserved;

} // namespace

// The client reads the installation's key through the file tools, which take
// the permissions lock: a caller that holds it would wait for itself.
static void _noteLock(ZalnetFileDouble& d)
{
    // The lock is only probed. If it is obtained it is released at once, or the next probe would
    // count a caller that holds nothing. A failed try means that some thread holds it, not
    // necessarily this one.
    if (pthread_mutex_trylock(&gmutexPerm) != 0)
        d.iCallsUnderPermissionsLock++;
    else
        pthread_mutex_unlock(&gmutexPerm);
}

// The calls as the remote file client declares them.
int iSOCKETexistFile(const char*, const char*, const char*, int, int32_t*, char**);
int iSOCKETopenFile(const char*, const char*, const char*, int64_t*, char**);
int iSOCKETreadFile(int, int32_t, int32_t, char*, char**);
int iSOCKETgetContainers(int, const ochar*, int32_t, int32_t, uint16_t, char*, char**);
int iSOCKETcloseFile(int, char**);

int iSOCKETexistFile(const char*, const char*, const char*, int iPageSize, int32_t* piTotalPages,
                     char** ppzcErrorMessage)
{
    ZalnetFileDouble& d = gzalnetFileDouble;
    _noteLock(d);
    // The page count comes from the first image, whichever one the next open serves, and is
    // rounded down: 10000 bytes in pages of 4096 give 2.
    if (d.iExistResult == 0) {
        *piTotalPages = d.images.empty() || iPageSize <= 0
                            ? 0
                            : static_cast<int32_t>(d.images.front().size() / static_cast<size_t>(iPageSize));
        return 0;
    }
    *piTotalPages = -1;
    *ppzcErrorMessage = const_cast<char*>(d.pzcError);
    return d.iExistResult;
}

int iSOCKETopenFile(const char* pzcHostName, const char* pzcInstanceName, const char* pzcRemoteFile,
                    int64_t* pllFileSize, char** ppzcErrorMessage)
{
    ZalnetFileDouble& d = gzalnetFileDouble;
    _noteLock(d);
    // Counted before the outcome is known, so a failed open also uses up its turn in the images.
    d.iOpenCalls++;
    d.strHost = pzcHostName;
    d.strUser = pzcInstanceName;
    d.strFile = pzcRemoteFile;
    *pllFileSize = -1;
    if (d.iOpenResult < 0) {
        *ppzcErrorMessage = const_cast<char*>(d.pzcError);
        return -1;
    }
    if (!d.images.empty()) {
        if (gserved.boOpen)
            d.iBadRequests++;
        // With two images, opens 1, 2 and 3 serve indexes 0, 1 and 1.
        size_t ulImage = std::min<size_t>(static_cast<size_t>(d.iOpenCalls - 1), d.images.size() - 1);
        gserved = ServedFile{true, d.images[ulImage], 0};
        *pllFileSize = static_cast<int64_t>(gserved.strImage.size());
        return d.iOpenResult;
    }
    *pllFileSize = d.llFileSize;
    return d.iOpenResult;
}

int iSOCKETreadFile(int, int32_t lBlock, int32_t lBufferSize, char* pcReadBuffer, char** ppzcErrorMessage)
{
    ZalnetFileDouble& d = gzalnetFileDouble;
    // Counted ahead of the checks and across connections, so refused reads also count towards
    // iFailReadAt.
    d.iReadCalls++;
    d.lLargestRead = std::max(d.lLargestRead, lBufferSize);
    *ppzcErrorMessage = const_cast<char*>(d.pzcError);
    if (d.images.empty())
        return -1;
    if (!gserved.boOpen || lBufferSize < 1 || lBufferSize > 65552) {
        d.iBadRequests++;
        return -1;
    }
    // A block number from 0 sets the position in units of this read's size: block 2 of 4096 starts
    // at 8192. A negative one continues where the last read ended. The product is taken in 64
    // bits, as it can exceed 32.
    int64_t llPos = lBlock >= 0 ? int64_t(lBlock) * lBufferSize : gserved.llPos;
    int64_t llSize = static_cast<int64_t>(gserved.strImage.size());
    // A position exactly at the end is no failure: that read returns 0 bytes and leaves the
    // connection open.
    if (d.iReadCalls == d.iFailReadAt || llPos > llSize) {
        gserved.boOpen = false; // a failed read closes the connection
        return -1;
    }
    // The last read may be short: at 8192 in an image of 10000 bytes, a 4096-byte read gets 1808.
    int64_t llGot = std::min<int64_t>(lBufferSize, llSize - llPos);
    std::memcpy(pcReadBuffer, gserved.strImage.data() + llPos, static_cast<size_t>(llGot));
    gserved.llPos = llPos + llGot;
    return static_cast<int>(llGot);
}

int iSOCKETgetContainers(int, const ochar* pcharTbsName, int32_t lBufferSize, int32_t lRecordCount, uint16_t usCcsid,
                         char* pcReadBuffer, char** ppzcErrorMessage)
{
    ZalnetFileDouble& d = gzalnetFileDouble;
    d.iSearchCalls++;
    d.strName.assign(pcharTbsName->data.pcBuffer, static_cast<size_t>(pcharTbsName->iSizeUsed));
    d.lRecordSize = lBufferSize;
    d.lRecordCount = lRecordCount;
    d.usCcsid = usCcsid;
    if (d.iSearchResult < 0)
        *ppzcErrorMessage = const_cast<char*>(d.pzcError);
    // The copy is bounded by both the record and the caller's buffer, but the result stays
    // iSearchResult, whatever length was copied.
    if (d.iSearchResult > 0)
        std::memcpy(pcReadBuffer, d.record.data(), std::min<size_t>(d.record.size(), static_cast<size_t>(lBufferSize)));
    return d.iSearchResult;
}

int iSOCKETcloseFile(int iSocketDesc, char**)
{
    // Without images an open never sets boOpen, so a close can be judged only when images are
    // served.
    if (!gzalnetFileDouble.images.empty() && !gserved.boOpen)
        gzalnetFileDouble.iBadRequests++;
    gserved.boOpen = false;
    gzalnetFileDouble.iCloseCalls++;
    gzalnetFileDouble.closed.push_back(iSocketDesc);
    return 0;
}
