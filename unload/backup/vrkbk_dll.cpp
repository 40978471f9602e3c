// Storage and decompression libraries, loaded by name with dlopen and reached
// by dlsym; the process-wide table that turns a storage result into a user
// message. A library stays loaded for the rest of the process. The
// decompression library is the installation's: a library that an image
// carries is never written out nor loaded, so no code and no path comes from
// an image.
#include "vrkbk.h"
#include "vrkbk_int.h"

#include "oassert.h"
#include "ochar.h"
#include "ofail.h"
#include "omsgs.h"
#include "vrkts.h"
#include "omsgs_table.h"
#include "vrk3config.h"
#include "vrk3tools.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <new>
#include <unistd.h>
#include <pthread.h>
#include <string>

OMSGS_MODULE("$BCK", "$BCKD");

namespace {

constexpr int BCK_STORAGE_CODES = 31;
// The installation's decompression library, under TOPZAL.
constexpr char BCK_COMPR_DEFAULT[] = "lib/db2/libdb2compr.so";

const char* gapzcStorageMessage[BCK_STORAGE_CODES];
pthread_once_t gonceStorageMessage = PTHREAD_ONCE_INIT;

void _bkFillStorageMessages()
{
    for (const char*& pzc : gapzcStorageMessage)
        pzc = vrku443e;
    gapzcStorageMessage[2] = vrku467e;
    gapzcStorageMessage[3] = vrku468e;
    gapzcStorageMessage[4] = vrku469e;
    gapzcStorageMessage[5] = vrku470e;
    gapzcStorageMessage[6] = vrku471e;
    gapzcStorageMessage[7] = vrku472e;
    gapzcStorageMessage[11] = vrku473e;
    gapzcStorageMessage[18] = vrku474e;
    gapzcStorageMessage[25] = vrku475e;
}

template <typename Proc>
Proc _bkSymbol(void* pvLibrary, const char* pzcName)
{
    return reinterpret_cast<Proc>(dlsym(pvLibrary, pzcName));
}

// The path of the installation's decompression library; empty when TOPZAL
// is not set.
std::string _bkComprPath()
{
    const char* pzcTop = nullptr;
    if (configVerifyTopzal(&pzcTop) != 0 || pzcTop == nullptr || *pzcTop == '\0')
        return std::string();
    std::string strTop = pzcTop;
    ochar* pchar = configGetParam(nullptr, VRKBK_COMPR_KEY);
    if (pchar != nullptr && pchar->iSizeUsed > 0) {
        std::string strValue(ocharGetBuffer(pchar), static_cast<size_t>(pchar->iSizeUsed));
        // A relative path is the installation's, never the current directory's.
        return strValue[0] == '/' ? strValue : strTop + "/" + strValue;
    }
    return strTop + "/" + BCK_COMPR_DEFAULT;
}

// The name a library given by its path is loaded by. A run that the daemon
// started for a peer took its control text from another host, and a run
// under two users (the instance owner's real id beside the caller's
// effective one) lets the code it loads take either id: such a run loads a
// library only from a regular file that no one else may change, through
// directories that only the superuser and the trusted user may change: the
// run's user for a peer, the instance owner under two users, so that a
// caller's code never acts as the owner. A bare name is the system's to
// find. 0, or VRKBK_RC_DLL_OPEN after VRKU347E naming the library and why.
[[nodiscard]] uint32_t _bkTrustedLibrary(const char** ppzcLibrary, std::string* pstrTrusted)
{
    bool boPeer = std::getenv("ZAL_REMOTE_OUTDIR") != nullptr;
    bool boTwoUsers = getuid() != geteuid();
    if ((!boPeer && !boTwoUsers) || std::strchr(*ppzcLibrary, '/') == nullptr)
        return 0;
    std::string strWhy;
    if (!toolsTrustedFile(*ppzcLibrary, pstrTrusted, &strWhy, boTwoUsers ? getuid() : geteuid()))
        return orcFail(VRKBK_RC_DLL_OPEN, vrku347e, "dlopen", *ppzcLibrary, strWhy.c_str());
    *ppzcLibrary = pstrTrusted->c_str();
    return 0;
}

} // namespace

void vrkbkInitModule()
{
    pthread_once(&gonceStorageMessage, _bkFillStorageMessages);
}

void vrkbkReportStorage(const char* pzcInstance, int32_t iPartition, const char* pzcAction, int32_t iCode)
{
    vrkbkInitModule();
    const char* pzcFormat = iCode >= 0 && iCode < BCK_STORAGE_CODES ? gapzcStorageMessage[iCode] : vrku443e;
    omsgsFMTEDO(pzcFormat, pzcInstance != nullptr ? pzcInstance : "", iPartition, pzcAction, iCode);
}

uint32_t vrkbkDllLoad(pbkDllTable* pdll, const char* pzcLibrary)
{
    *pdll = {};
    std::string strTrusted;
    uint32_t ulRc = _bkTrustedLibrary(&pzcLibrary, &strTrusted);
    if (ulRc != 0)
        return ulRc;
    void* pvLibrary = dlopen(pzcLibrary, RTLD_LAZY);
    if (pvLibrary == nullptr) {
        const char* pzcWhy = dlerror();
        OMSGS_TRACE("dlopen %s: %s\n", pzcLibrary, pzcWhy != nullptr ? pzcWhy : "");
        return orcFail(VRKBK_RC_DLL_OPEN, vrku447e);
    }
    pdll->pvLibrary = pvLibrary;
    pdll->procSqluvint = _bkSymbol<pbkSqluvintProc>(pvLibrary, "sqluvint");
    if (pdll->procSqluvint == nullptr)
        return VRKBK_RC_DLL_SQLUVINT;
    pdll->procInit = vrkbkDllSqluvint;
    pdll->procGet = _bkSymbol<pbkSqluvgetProc>(pvLibrary, "sqluvget");
    if (pdll->procGet == nullptr)
        return VRKBK_RC_DLL_SQLUVGET;
    pdll->procPut = _bkSymbol<pbkSqluvgetProc>(pvLibrary, "sqluvput");
    if (pdll->procPut == nullptr)
        return VRKBK_RC_DLL_SQLUVPUT;
    pdll->procDelete = _bkSymbol<pbkSqluvintProc>(pvLibrary, "sqluvdel");
    if (pdll->procDelete == nullptr)
        return VRKBK_RC_DLL_SQLUVDEL;
    pdll->procEnd = _bkSymbol<pbkSqluvendProc>(pvLibrary, "sqluvend");
    if (pdll->procEnd == nullptr)
        return VRKBK_RC_DLL_SQLUVEND;
    return 0;
}

uint32_t _vrkbkMissingEntry(uint32_t ulRc, const char* pzcLibrary)
{
    const char* pzcEntry = nullptr;
    switch (ulRc) {
    case VRKBK_RC_DLL_SQLUVINT: pzcEntry = "it has no entry sqluvint"; break;
    case VRKBK_RC_DLL_SQLUVGET: pzcEntry = "it has no entry sqluvget"; break;
    case VRKBK_RC_DLL_SQLUVPUT: pzcEntry = "it has no entry sqluvput"; break;
    case VRKBK_RC_DLL_SQLUVDEL: pzcEntry = "it has no entry sqluvdel"; break;
    case VRKBK_RC_DLL_SQLUVEND: pzcEntry = "it has no entry sqluvend"; break;
    case VRKBK_RC_COMPR_INIT: pzcEntry = "it has no entry InitDecompression"; break;
    case VRKBK_RC_COMPR_DECOMPRESS: pzcEntry = "it has no entry Decompress"; break;
    case VRKBK_RC_COMPR_TERM: pzcEntry = "it has no entry TermDecompression"; break;
    default: return ulRc;
    }
    return orcFail(ulRc, vrku347e, "load", pzcLibrary, pzcEntry);
}

int vrkbkDllSqluvint(const pbkDllTable* pdll, Init_input* pInput, Init_output* pOutput, Return_code* pRc)
{
    OASSERT(pdll != nullptr && pdll->procSqluvint != nullptr);
    // The library may look at the process's user ids, which the exchange
    // changes for the whole process.
    othreadLockPermissions();
    toolsRevertreuid();
    int iRc = pdll->procSqluvint(pInput, pOutput, pRc);
    toolsRevertreuid();
    othreadUnlockPermissions();
    return iRc;
}

uint32_t vrkbkComprDllLoad(pbkCompr* pcompr, const uint8_t* pObjHeader)
{
    if (pObjHeader != nullptr) {
        obytes header(pObjHeader, VRKBK_OBJ_HEADER_SIZE);
        size_t ulLen = strnlen(reinterpret_cast<const char*>(pObjHeader + OBJ_NAME), OBJ_NAME_SIZE);
        OMSGS_TRACE("The image carries library %.*s (%u bytes); the installation's is used\n", static_cast<int>(ulLen),
                    reinterpret_cast<const char*>(pObjHeader + OBJ_NAME), get_be32(header, OBJ_FILESIZE));
    }
    if (pcompr->pvLibrary != nullptr)
        return 0;
    // Called from the image's walk, which is C to its callers: memory that
    // runs out while the path is built is a failure like any other.
    std::string strPath;
    try {
        strPath = _bkComprPath();
    } catch (const std::bad_alloc&) {
        return orcNoMemory(VRKBK_RC_MEMORY, "LOADING THE DECOMPRESSION LIBRARY");
    }
    // Kept for the caller's message on a library that lacks an entry; a
    // path too long to keep is named by its first bytes.
    std::snprintf(pcompr->acPath, sizeof pcompr->acPath, "%s", strPath.c_str());
    // TOPZAL and the configuration name it: the caller's to choose.
    const char* pzcPath = strPath.c_str();
    std::string strTrusted;
    if (!strPath.empty()) {
        uint32_t ulTrust = _bkTrustedLibrary(&pzcPath, &strTrusted);
        if (ulTrust != 0)
            return VRKBK_RC_COMPR_OPEN;
    }
    void* pvLibrary = strPath.empty() ? nullptr : dlopen(pzcPath, RTLD_LAZY);
    if (pvLibrary == nullptr) {
        const char* pzcWhy = strPath.empty() ? "TOPZAL is not set" : dlerror();
        OMSGS_TRACE("No decompression library %s: %s\n", strPath.c_str(), pzcWhy != nullptr ? pzcWhy : "");
        return orcFail(VRKBK_RC_COMPR_OPEN, vrku447e);
    }
    pcompr->procInit = _bkSymbol<pbkInitDecompressionProc>(pvLibrary, "InitDecompression");
    pcompr->procDecompress = _bkSymbol<pbkDecompressProc>(pvLibrary, "Decompress");
    pcompr->procTerm = _bkSymbol<pbkTermDecompressionProc>(pvLibrary, "TermDecompression");
    uint32_t ulRc = pcompr->procInit == nullptr         ? VRKBK_RC_COMPR_INIT
                    : pcompr->procDecompress == nullptr ? VRKBK_RC_COMPR_DECOMPRESS
                    : pcompr->procTerm == nullptr       ? VRKBK_RC_COMPR_TERM
                                                        : 0;
    if (ulRc != 0) {
        // Not kept: no entry of a library that lacks one is ever called.
        pcompr->procInit = nullptr;
        pcompr->procDecompress = nullptr;
        pcompr->procTerm = nullptr;
        dlclose(pvLibrary);
        return ulRc;
    }
    pcompr->pvLibrary = pvLibrary;
    OMSGS_TRACE("Decompression library %s\n", strPath.c_str());
    return 0;
}
