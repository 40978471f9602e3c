// Stand-in backup decompression library: each object's data is one zlib
// stream, as the test-database builder writes them; the options of the
// compression information begin with "ZLIB". A context keeps the decoding
// tables that every object reuses (inflate.h). Test hooks: ZALCOMPR_FAULTS
// and ZALCOMPR_CALLLOG (standin.h).
#pragma GCC visibility push(default)
#include "db2compr.h"
#pragma GCC visibility pop

#include "inflate.h"
#include "standin.h"

#include <cstring>
#include <new>

namespace {

// Shared by the three entries below: each asks it for an injected fault under its own name and
// logs through it.
standinHooks ghooks = STANDIN_HOOKS_INIT("ZALCOMPR_FAULTS", "ZALCOMPR_CALLLOG");

constexpr uint32_t COMPR_MAGIC = 0x5A4C4942;

struct comprContext
{
    uint32_t uMagic;
    // inflExpand rebuilds the dynamic tables in here for each dynamic block, so two calls must not
    // run on one context at once.
    inflState state;
};

bool _infoUsable(const COMPR_DB2INFO* pInfo)
{
    if (pInfo == nullptr || std::memcmp(pInfo->tag, COMPR_DB2INFO_TAG, sizeof(pInfo->tag)) != 0 ||
        pInfo->version != COMPR_DB2INFO_VERSION)
        return false;
    // A size without a pointer is refused here, before the comparison below reads through it.
    if (pInfo->comprOptionsSize > 0 && pInfo->comprOptions == nullptr)
        return false;
    // Options of 0 to 3 bytes pass without being compared; from 4 bytes on they must begin with
    // "ZLIB".
    return pInfo->comprOptionsSize < 4 || std::memcmp(pInfo->comprOptions, "ZLIB", 4) == 0;
}

comprContext* _context(void* pHandle)
{
    comprContext* pctx = static_cast<comprContext*>(pHandle);
    return pctx != nullptr && pctx->uMagic == COMPR_MAGIC ? pctx : nullptr;
}

} // namespace

int InitDecompression(const COMPR_DB2INFO* pInfo, void** ppHandle)
{
    standinFault fault;
    // Checked ahead of the arguments: an injected code is returned even for a null ppHandle, and
    // *ppHandle is left as it was.
    if (standinFaultCheck(&ghooks, "InitDecompression", &fault)) {
        standinLog(&ghooks, "InitDecompression fault rc=%d", fault.iValue);
        return fault.iValue;
    }
    if (ppHandle == nullptr)
        return COMPR_RC_BAD_HANDLE;
    *ppHandle = nullptr;
    if (!_infoUsable(pInfo)) {
        standinLog(&ghooks, "InitDecompression rc=%d (record)", COMPR_RC_BAD_INFO);
        return COMPR_RC_BAD_INFO;
    }
    // A failed allocation becomes a return code, so that no exception crosses the C interface.
    comprContext* pctx = new (std::nothrow) comprContext;
    if (pctx == nullptr)
        return COMPR_RC_NO_MEMORY;
    // Builds the fixed tables once; the dynamic ones hold nothing usable until a block fills them.
    inflInit(&pctx->state);
    pctx->uMagic = COMPR_MAGIC;
    *ppHandle = pctx;
    // The precision stops the read at the 9 bytes of dbalias, even when no NUL ends it.
    standinLog(&ghooks, "InitDecompression %.9s node=%d rc=0", pInfo->dbalias, pInfo->node);
    return COMPR_RC_OK;
}

int Decompress(void* pHandle, const char* pSrc, uint32_t uSrcLen, char* pDst, uint32_t uDstSize, uint32_t* puOutLen,
               uint32_t* puReserved)
{
    // Cleared before any check, so every failure, injected ones included, reports a length of 0.
    if (puOutLen)
        *puOutLen = 0;
    if (puReserved)
        *puReserved = 0;
    comprContext* pctx = _context(pHandle);
    // A null pointer is accepted with a length of 0. An empty source still ends as
    // COMPR_RC_BAD_DATA, as inflExpand needs at least the 2 header bytes.
    if (pctx == nullptr || puOutLen == nullptr || (pSrc == nullptr && uSrcLen > 0) || (pDst == nullptr && uDstSize > 0))
        return COMPR_RC_BAD_HANDLE;
    standinFault fault;
    if (standinFaultCheck(&ghooks, "Decompress", &fault)) {
        standinLog(&ghooks, "Decompress fault rc=%d", fault.iValue);
        return fault.iValue;
    }
    uint32_t uOut = 0;
    inflResult result = inflExpand(&pctx->state, reinterpret_cast<const uint8_t*>(pSrc), uSrcLen,
                                   reinterpret_cast<uint8_t*>(pDst), uDstSize, &uOut);
    // On failure pDst may already hold part of the output, since the checksum is compared only
    // after the last block.
    int iRc = result == INFL_OK ? COMPR_RC_OK : result == INFL_BUFFER ? COMPR_RC_BUFFER : COMPR_RC_BAD_DATA;
    if (iRc == COMPR_RC_OK)
        *puOutLen = uOut;
    standinLog(&ghooks, "Decompress in=%u out=%u rc=%d", uSrcLen, *puOutLen, iRc);
    return iRc;
}

int TermDecompression(void* pHandle)
{
    comprContext* pctx = _context(pHandle);
    if (pctx == nullptr)
        return COMPR_RC_BAD_HANDLE;
    standinFault fault;
    // The fault only changes the code returned: the context is freed either way, so the handle
    // must not be used again after an injected failure.
    bool boFault = standinFaultCheck(&ghooks, "TermDecompression", &fault);
    pctx->uMagic = 0;
    delete pctx;
    standinLog(&ghooks, "TermDecompression rc=%d", boFault ? fault.iValue : 0);
    return boFault ? fault.iValue : COMPR_RC_OK;
}
