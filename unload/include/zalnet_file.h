// Remote file client of the network services: reads files of another host
// through its daemon (tablespace control files, container files). Each call is
// one exchange over the connection that iSOCKETopenFile returns. Results are
// plain integers; a failure leaves a text in *ppzcErrorMessage, which callers
// only print.
#pragma once

#include <cstdint>

struct ochar;

// Whether the file exists and can be read, with its size in blocks of
// iPageSize: 0, or -1 / -2 with an error text.
int iSOCKETexistFile(const char* pzcHostName, const char* pzcInstance, const char* pzcFileName, int iPageSize,
                     int32_t* piTotalPages, char** ppzcErrorMessage);

// Connects to the daemon of the host, which takes the instance owner's
// identity and opens the file: the connection (>= 0) with the file size in
// *pllFileSize, or -1 with an error text.
int iSOCKETopenFile(const char* pzcHostName, const char* pzcInstanceName, const char* pzcRemoteFile,
                    int64_t* pllFileSize, char** ppzcErrorMessage);

// lBufferSize bytes (1 to 65,552) at block lBlock x lBufferSize, or from the
// current position for a negative block: the byte count, or -1 (the
// connection is then closed).
int iSOCKETreadFile(int iSocketDesc, int32_t lBlock, int32_t lBufferSize, char* pcReadBuffer,
                    char** ppzcErrorMessage);

// The daemon reads up to lRecordCount records of lBufferSize bytes and sends
// the first whose i16 at byte 8 is not negative and whose name at byte 10 (in
// usCcsid) equals pcharTbsName (UTF-8), blanks padding the shorter: the bytes
// received (the record size), 0 when none matches, -1 or -2 on failure (the
// connection is then closed).
int iSOCKETgetContainers(int iSocketDesc, const ochar* pcharTbsName, int32_t lBufferSize, int32_t lRecordCount,
                         uint16_t usCcsid, char* pcReadBuffer, char** ppzcErrorMessage);

// Closes the remote file and the connection: 0 or -1; closed in every case.
int iSOCKETcloseFile(int iSocketDesc, char** ppzcErrorMessage);
