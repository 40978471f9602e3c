// Stand-in for the remote file client (see zalnet_file_double.h).
#include "zalnet_file_double.h"

#include "ochar.h"

#include <algorithm>
#include <cstring>

ZalnetFileDouble gzalnetFileDouble;

// The calls as the remote file client declares them.
int iSOCKETexistFile(const char*, const char*, const char*, int, int32_t*, char**);
int iSOCKETopenFile(const char*, const char*, const char*, int64_t*, char**);
int iSOCKETreadFile(int, int32_t, int32_t, char*, char**);
int iSOCKETgetContainers(int, const ochar*, int32_t, int32_t, uint16_t, char*, char**);
int iSOCKETcloseFile(int, char**);

int iSOCKETexistFile(const char*, const char*, const char*, int, int32_t* piTotalPages, char** ppzcErrorMessage)
{
    *piTotalPages = -1;
    *ppzcErrorMessage = const_cast<char*>(gzalnetFileDouble.pzcError);
    return -2;
}

int iSOCKETopenFile(const char* pzcHostName, const char* pzcInstanceName, const char* pzcRemoteFile,
                    int64_t* pllFileSize, char** ppzcErrorMessage)
{
    ZalnetFileDouble& d = gzalnetFileDouble;
    d.iOpenCalls++;
    d.strHost = pzcHostName;
    d.strUser = pzcInstanceName;
    d.strFile = pzcRemoteFile;
    *pllFileSize = -1;
    if (d.iOpenResult < 0) {
        *ppzcErrorMessage = const_cast<char*>(d.pzcError);
        return -1;
    }
    *pllFileSize = d.llFileSize;
    return d.iOpenResult;
}

int iSOCKETreadFile(int, int32_t, int32_t, char*, char** ppzcErrorMessage)
{
    *ppzcErrorMessage = const_cast<char*>(gzalnetFileDouble.pzcError);
    return -1;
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
    if (d.iSearchResult > 0)
        std::memcpy(pcReadBuffer, d.record.data(),
                    std::min<size_t>(d.record.size(), static_cast<size_t>(lBufferSize)));
    return d.iSearchResult;
}

int iSOCKETcloseFile(int iSocketDesc, char**)
{
    gzalnetFileDouble.iCloseCalls++;
    gzalnetFileDouble.closed.push_back(iSocketDesc);
    return 0;
}
