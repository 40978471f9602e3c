// Stand-in for the remote file client of the network services: each call is
// counted and answers as the test set it; the record search hands back the
// record the test put in place of the daemon's search.
#pragma once

// Every test program links the stand-in: it needs only the base library.

#include <cstdint>
#include <string>
#include <vector>

struct ZalnetFileDouble
{
    // Answers.
    int iExistResult = -2; // 0: the file exists (its size in blocks from the image served)
    int iOpenResult = 7;   // connection, or -1
    int64_t llFileSize = 0;
    int iSearchResult = 0;       // bytes of the record, 0, or a negative failure
    std::vector<uint8_t> record; // copied into the caller's buffer when iSearchResult > 0
    const char* pzcError = "daemon unreachable";
    // What the calls received.
    int iOpenCalls = 0, iSearchCalls = 0, iCloseCalls = 0;
    std::string strHost, strUser, strFile, strName;
    int32_t lRecordSize = 0, lRecordCount = 0;
    uint16_t usCcsid = 0;
    std::vector<int> closed; // connections closed, in order

    // Files served whole: when not empty, each open serves the next image (the
    // last one repeating), its size and its bytes to the reads that follow.
    std::vector<std::string> images;
    int iFailReadAt = 0; // the n-th read (from 1) fails; 0: none
    int iReadCalls = 0;
    int32_t lLargestRead = 0;
    int iBadRequests = 0; // a read size out of 1..65,552, or a closed connection used
    // Exist tests and opens made while the caller held the permissions lock,
    // which the client takes itself to read the installation's key.
    int iCallsUnderPermissionsLock = 0;
};

extern ZalnetFileDouble gzalnetFileDouble;
