// DB2's backup decompression interface as this system calls it: the record
// that describes the backup to the library, and its three entries. The
// record is an in-memory call record, pointers pointer-wide.
#pragma once

#include <cstdint>

extern "C" {

#define COMPR_DB2INFO_TAG "COMPR_DB2INFO  " // 15 characters and a NUL in 16 bytes
#define COMPR_DB2INFO_VERSION 1

// Results of the stand-in library (0 is success for every library).
#define COMPR_RC_OK 0
#define COMPR_RC_BAD_INFO 1 // no record, wrong tag or version, options it cannot use
#define COMPR_RC_NO_MEMORY 2
#define COMPR_RC_BAD_DATA 3 // the data is no whole compressed stream
#define COMPR_RC_BUFFER 4   // the output area is too small
#define COMPR_RC_BAD_HANDLE 5

// The backup being read, from its media header and its compression
// information object. comprOptions and savedBlock each point at a copy of
// the options.
struct COMPR_DB2INFO
{
    char tag[16];
    uint32_t version;
    uint32_t size;
    char dbalias[9];
    char instance[9];
    int16_t node;
    int16_t catalogNode;
    char timestamp[15];
    uint32_t bufferSize;
    uint32_t options;
    uint32_t bkOptions;
    uint32_t db2Version;
    uint32_t platform;
    int32_t comprOptionsByteOrder;
    uint32_t comprOptionsSize;
    void* comprOptions;
    uint32_t savedBlockSize;
    void* savedBlock;
};

// Starts a decompression context for one thread; *ppHandle receives it.
int InitDecompression(const struct COMPR_DB2INFO* pInfo, void** ppHandle);
// Decompresses uSrcLen bytes into at most uDstSize bytes at pDst; *puOutLen
// receives the length produced, *puReserved 0.
int Decompress(void* pHandle, const char* pSrc, uint32_t uSrcLen, char* pDst, uint32_t uDstSize, uint32_t* puOutLen,
               uint32_t* puReserved);
// Ends the context.
int TermDecompression(void* pHandle);
}
