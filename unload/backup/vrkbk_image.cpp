// Image layout and validation: the media header, the object headers of a
// buffer, the list of tablespaces, the tablespace control records and the boot
// page, read through the session template when a handle is opened. Every
// count, size and offset of the image is checked against the bytes that hold
// it before it is followed; a damaged image gives VRKU347E and
// VRKBK_RC_DAMAGED.
#include "vrkbk.h"
#include "vrkbk_int.h"

#include "oassert.h"
#include "ochar.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "orc.h"
#include "osignal.h"
#include "vrk3tools.h"
#include "vrkts.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

// Reads just enough of a backup image to fill the handle with what a later read of it needs.
// _vrkbkValidateInit starts a pass; the pass opens image objects one after another, fetches
// buffers and walks the objects in them, and a handler for each kind of interest stores its result
// in the handle. Order matters: the list of tablespaces must come before the control records,
// which are matched to its entries, and before the boot page, whose lookup starts from indexes the
// list has chosen. The working state of a pass lives in bkValidation and is released when the pass
// ends. A first pass that ends without a boot page it needs is followed by one full pass.
OMSGS_MODULE("$BCK", "$BCKD");

namespace {

// Names of the object types -1 to 35: entry t + 1 names type t.
const char* const apzcObjType[] = {"SQLUBRGFILE",
                                   "SQLUDAT",
                                   "SQLUINX",
                                   "SQLULF",
                                   "SQLULOB",
                                   "SQLULOBA",
                                   "SQLUDATALINKCFGFILE",
                                   "",
                                   "SQLUCNF",
                                   "SQLULOG",
                                   "SQLULISTOFTABLESPACES",
                                   "SQLUHISTORYFILE",
                                   "SQLUTABLESPACETABLE",
                                   "SQLUDMSTABLESPACEDATA",
                                   "SQLUBACKUPTAIL",
                                   "SQLUDMSLOBDATA",
                                   "SQLUDMSLONGDATA",
                                   "SQLUSMSLOBDATA",
                                   "SQLUSMSLONGDATA",
                                   "SQLUBUFFERPOOLFILE",
                                   "SQLUSTARTBACKUPREC",
                                   "SQLUDLCONTROLINFO",
                                   "SQLUDLMREQUESTS",
                                   "SQLUDBFILE",
                                   "SQLUSMSLOBFREESPACE",
                                   "SQLUSMSLFFREESAPCE",
                                   "SQLUMIRRORLOG",
                                   "UNKNOWN-1A",
                                   "SQLUCOMPRLIB",
                                   "SQLUCOMPRLIB_DATA",
                                   "UNKNOWN-1D",
                                   "UNKNOWN-1E",
                                   "SQLUENDOFINITIALDATA",
                                   "UNKNOWN-20",
                                   "UNKNOWN-21",
                                   "UNKNOWN-22",
                                   "UNKNOWN-23"};
// One entry for each type from -1 to 35 makes 37. A string left out or added would shift every
// later name by one, which this check catches at build time.
static_assert(sizeof apzcObjType / sizeof apzcObjType[0] == 37);

// Catalog file ids before the boot page is read: for an SMS catalog they are
// the indexes of the ids in the boot record.
struct bkCatalogIds
{
    // _vrkbkBuildLOT copies one of the sets below into the handle. Where a boot page is loaded,
    // _vrkbkLoadSysboot takes these values as positions in the boot record and overwrites them
    // with the file ids found there.
    int32_t iSysTables, iSysColumns, iSysTablespaces, iSysDatatypes;
};
constexpr bkCatalogIds BCK_IDS_SMS = {2, 3, 27, 30};
// Chosen when the release marker is 8. It differs from the next set in the id of SYSTABLESPACES
// alone, 266 against 264.
constexpr bkCatalogIds BCK_IDS_DMS_V8 = {5, 6, 266, 30};
constexpr bkCatalogIds BCK_IDS_DMS = {5, 6, 264, 30};

// A printable copy of the first bytes of a header that is not one.
void _bkPrintable(const uint8_t* p, size_t ulLen, char* pcOut)
{
    // The caller provides ulLen + 1 bytes at pcOut. Bytes outside 0x20 to 0x7E become dots, so a
    // damaged header cannot put control characters into a message; the bytes 41 00 42 come out as
    // "A.B".
    for (size_t ul = 0; ul < ulLen; ul++)
        pcOut[ul] = p[ul] >= 0x20 && p[ul] < 0x7F ? static_cast<char>(p[ul]) : '.';
    pcOut[ulLen] = '\0';
}

// Tells the zero filling behind the last object of a buffer from a damaged object header. A length
// of 0 gives true.
bool _bkAllZero(const uint8_t* p, size_t ulLen)
{
    for (size_t ul = 0; ul < ulLen; ul++)
        if (p[ul] != 0)
            return false;
    return true;
}

// The state of one validation, beside the handle.
struct bkValidation
{
    // Borrowed, like the session below it. What a pass finds out goes into the handle and stays
    // there after this structure is gone.
    pbk* pbkHandle;
    pbkSession* psession;
    int boFullPass;
    // One image buffer, allocated once the first media header has given its size. Objects found by
    // the walk point into it, so they last only until the next read.
    uint8_t* pBuffer;
    // Number of the image object being read, counted from 0.
    int32_t iSequence;
    int boOpen; // the session is open (init done, end not yet)
    // Set at the first object that _vrkbkObjIsData accepts and kept for the rest of the pass, also
    // across image objects. Together with boSysbootFound it ends the search.
    int boDataMet;
    // Also 1 when no boot page is needed, so that the tests for the end of the search need not
    // look at the handle's flag again.
    int boSysbootFound;
    // Counted from the start of the current image object, whose media header comes first. It gives
    // messages the byte offset within that file.
    uint64_t ullPosition; // image position of the next buffer
    uint8_t* pGather;     // pieces of a control record
    // Bytes held in pGather. It is 0 between records and stays below VRKBK_CONTROL_RECORD_SIZE
    // once a piece has been handled.
    uint32_t ulGathered;
    void* pvDecompression; // context, once started
    // Receives each expanded object in turn: the data pointer of an expanded object leads here and
    // does not outlast the next expansion.
    uint8_t* pWork;        // decompressed data
    uint32_t ulWorkSize;
    uint8_t aucFirst[VRKBK_MEDIA_HEADER_SIZE]; // the media header of the first file
};

// The first file's media header against the backup the run asks for: the
// storage finds files by their names, which a copy or a rename can make lie,
// and the rows of another database or time are no unload of this one.
[[nodiscard]] uint32_t _bkAskedBackup(const pbkSession* psession, obytes bmh)
{
    // Compares database, time and partition in this order and names the first one that differs.
    // Values the caller left open match anything: an empty or null time, or a negative partition
    // number. The database name has no such default, so a null alias matches only an empty one.
    const DB2_info* pinfo = psession->pInitInput->DB2_session;
    const char* pcAlias = reinterpret_cast<const char*>(bmh.data() + BMH_ALIAS);
    const char* pcTime = reinterpret_cast<const char*>(bmh.data() + BMH_TIMESTAMP);
    // The header fields need not end in a zero, so their lengths are capped at 9 and 15 bytes.
    size_t ulAlias = strnlen(pcAlias, 9), ulTime = strnlen(pcTime, 15);
    const char* pzcAsked = pinfo->alias != nullptr ? pinfo->alias : "";
    const char* pzcTime = pinfo->timestamp != nullptr ? pinfo->timestamp : "";
    unsigned uNode = get_be16(bmh, BMH_NODE);
    const char* pzcOther = nullptr;
    char acAsked[40];
    // The lengths must agree as well, since strncasecmp over the header's length alone would
    // accept a longer asked name that begins with it. Upper and lower case count as equal.
    if (std::strlen(pzcAsked) != ulAlias || strncasecmp(pcAlias, pzcAsked, ulAlias) != 0) {
        pzcOther = "database";
        std::snprintf(acAsked, sizeof acAsked, "%s", pzcAsked);
    } else if (std::strlen(pzcTime) > ulTime || std::strncmp(pcTime, pzcTime, std::strlen(pzcTime)) != 0) {
        // The asked time may be a prefix: 8 characters are compared with the first 8 of the
        // header's 14, and the rest is free. An asked time longer than the header's is a mismatch.
        pzcOther = "time";
        std::snprintf(acAsked, sizeof acAsked, "%s", pzcTime);
    } else if (pinfo->nodeNum >= 0 && uNode != static_cast<unsigned>(pinfo->nodeNum)) {
        pzcOther = "partition";
        std::snprintf(acAsked, sizeof acAsked, "%d", static_cast<int>(pinfo->nodeNum));
    }
    if (pzcOther == nullptr)
        return 0;
    // The sizes follow from the caps above: 9 characters and 15 characters, each with its ending
    // zero.
    char acAlias[10], acTime[16], acWhy[160];
    _bkPrintable(bmh.data() + BMH_ALIAS, ulAlias, acAlias);
    _bkPrintable(bmh.data() + BMH_TIMESTAMP, ulTime, acTime);
    std::snprintf(acWhy, sizeof acWhy, "byte 0: media header of %s, %s, partition %u: a backup of another %s than %s",
                  acAlias, acTime, uNode, pzcOther, acAsked);
    return orcFail(VRKBK_RC_OTHER_BACKUP, vrku347e, "read", _vrkbkImageName(psession).ac, acWhy);
}

// Media header just read: buffer size, release marker, code set.
[[nodiscard]] uint32_t _bkMediaHeader(bkValidation* pval, bool boFirst)
{
    // Works on the header that _bkOpenObject has just put into the handle. For the first image
    // object it sets the handle's buffer size and release marker; for later ones it compares with
    // what the first has set.
    pbk* pbk = pval->pbkHandle;
    obytes bmh(pbk->bmh.psqluvbmh_v7, VRKBK_MEDIA_HEADER_SIZE);
    uint16_t usRelease = get_be16(bmh, BMH_RELEASE);
    uint32_t ulSize = get_be32(bmh, BMH_BUFFER_SIZE);
    // The marker becomes 8 only when the regular size field is filled and the release is above
    // BMH_RELEASE_V8. A size taken from one of the two other places leaves it 0. _vrkbkBuildLOT
    // uses the marker to choose the entry layout and the catalog ids.
    int32_t iMarker = 0;
    if (ulSize != 0)
        iMarker = usRelease > BMH_RELEASE_V8 ? 8 : 0;
    else
        ulSize = get_be32(bmh, usRelease > BMH_RELEASE_V8 ? BMH_BUFFER_SIZE_V8 : BMH_BUFFER_SIZE_OLD);
    // An image of DB2 on x86-64 or Windows has its numbers little-endian: a
    // buffer size that fits only byte-swapped says so.
    uint32_t ulSwapped = __builtin_bswap32(ulSize);
    // Tested before the plain range check, which would report the same header as damaged. Swapping
    // 0x00001000, for example, gives 0x00100000, that is 1048576, a multiple of 4096. A size that
    // already fits as read is never taken for a swapped one.
    if ((ulSize < VRKBK_BUFFER_SIZE_MIN || ulSize > VRKBK_BUFFER_SIZE_MAX) && ulSwapped >= VRKBK_BUFFER_SIZE_MIN &&
        ulSwapped <= VRKBK_BUFFER_SIZE_MAX && ulSwapped % 4096 == 0)
        return orcFail(VRKBK_RC_BYTE_ORDER, vrku347e, "read", _vrkbkImageName(pval->psession).ac,
                       TOOLS_OTHER_BYTE_ORDER);
    if (ulSize < VRKBK_BUFFER_SIZE_MIN || ulSize > VRKBK_BUFFER_SIZE_MAX)
        return orcDamaged(VRKBK_RC_DAMAGED, _vrkbkImageName(pval->psession).ac,
                          "byte %llu: media header: buffer size %u outside %u to %u",
                          static_cast<unsigned long long>(0), ulSize, VRKBK_BUFFER_SIZE_MIN, VRKBK_BUFFER_SIZE_MAX);
    // The code set must have its ending zero before the buffer size field begins, because it is
    // used as a C string, as in the trace at the end of this function.
    if (std::memchr(bmh.data() + BMH_CODESET, 0, BMH_BUFFER_SIZE - BMH_CODESET) == nullptr)
        return orcDamaged(VRKBK_RC_DAMAGED, _vrkbkImageName(pval->psession).ac,
                          "byte %llu: media header: code set without its end",
                          static_cast<unsigned long long>(BMH_CODESET));
    if (boFirst) {
        // Checked before anything is stored, so a header of another backup changes neither the
        // handle's buffer size nor its marker.
        uint32_t ulRc = _bkAskedBackup(pval->psession, bmh);
        if (ulRc != 0)
            return ulRc;
        pbk->iImageBufferSize = static_cast<int32_t>(ulSize);
        pbk->iReleaseMarker = iMarker;
        std::memcpy(pval->aucFirst, bmh.data(), VRKBK_MEDIA_HEADER_SIZE);
    } else {
        // Comes before the size comparison, so that a file of another backup is reported as such
        // and not as a wrong buffer size.
        uint32_t ulRc = _vrkbkSameBackup(pval->psession, pval->aucFirst, bmh.data());
        if (ulRc != 0)
            return ulRc;
        // The buffer was allocated with the first file's size and serves every later image object,
        // so a different size cannot be accepted.
        if (static_cast<int32_t>(ulSize) != pbk->iImageBufferSize)
            return orcDamaged(VRKBK_RC_DAMAGED, _vrkbkImageName(pval->psession).ac,
                              "byte %llu: media header: buffer size %u, the first file's %d",
                              static_cast<unsigned long long>(BMH_BUFFER_SIZE), ulSize, pbk->iImageBufferSize);
    }
    OMSGS_TRACE("Media header: release 0x%x, buffer size %u, release marker %d, code set %s, %u sessions\n", usRelease,
                ulSize, iMarker, reinterpret_cast<const char*>(bmh.data() + BMH_CODESET), get_be32(bmh, BMH_SESSIONS));
    return 0;
}

// The caller has to look at both parts of the reply: ulRc for the request itself and iStorage for
// the storage's answer. Which answers are acceptable depends on the request.
[[nodiscard]] pbkReply _bkRequest(bkValidation* pval, int32_t iKind)
{
    return _vrkbkSessionRequest(iKind, pval->psession);
}

// Ends the session; 0 and 19 are accepted, else the message and the code.
[[nodiscard]] uint32_t _bkEnd(bkValidation* pval, int32_t iKind)
{
    // Cleared before the request, so that a session whose end fails is not ended a second time by
    // _vrkbkValidateInit.
    pval->boOpen = 0;
    pbkReply reply = _bkRequest(pval, iKind);
    if (reply.ulRc == 0 && (reply.iStorage == SQLUV_OK || reply.iStorage == SQLUV_WARNING))
        return 0;
    return _vrkbkReplyFailure(pval->psession, "END", reply);
}

// Opens image object iSequence and reads its media header.
[[nodiscard]] uint32_t _bkOpenObject(bkValidation* pval)
{
    pbkSession* psession = pval->psession;
    // Must come before INIT, which opens the image object the sequence number selects.
    _vrkbkSessionSetSequence(psession, pval->iSequence);
    pbkReply reply = _bkRequest(pval, PBK_REQ_INIT);
    if (reply.ulRc != 0 || reply.iStorage != SQLUV_OK)
        return _vrkbkReplyFailure(psession, "INIT", reply);
    // From here on every way out must either end the session or leave this set for
    // _vrkbkValidateInit to do so.
    pval->boOpen = 1;
    pbk* pbk = pval->pbkHandle;
    // The number of image objects is taken from the first one alone and bounds _bkNextImageObject
    // for the rest of the pass.
    if (pval->iSequence == 0) {
        const Vendor_info* pvendor = psession->pInitOutput->vendor_session;
        if (pvendor == nullptr) {
            _vrkbkSessionReport(psession, "INIT", SQLUV_INIT_FAILED);
            return VRKBK_RC_STORAGE | SQLUV_INIT_FAILED;
        }
        pbk->iObjectsInBackup = pvendor->num_objects_in_backup;
    }
    // The data block of the session is shared by all reads. It is pointed at the header area for
    // this one request and back at the pass's buffer afterwards. For the first image object that
    // buffer is still null; _bkValidatePass sets the pointer once it has allocated it.
    Data* pdata = psession->pData;
    pdata->dataptr = reinterpret_cast<char*>(pbk->bmh.psqluvbmh_v7);
    pdata->buff_size = VRKBK_MEDIA_HEADER_SIZE;
    pdata->actual_buff_size = 0;
    reply = _bkRequest(pval, PBK_REQ_GET);
    pdata->dataptr = reinterpret_cast<char*>(pval->pBuffer);
    // Nothing but SQLUV_MORE_DATA will do here, since objects have to follow the header. The
    // buffer loop accepts more answers.
    if (reply.ulRc != 0 || reply.iStorage != SQLUV_MORE_DATA) {
        uint32_t ulRc = _vrkbkReplyFailure(psession, "GET", reply);
        // The abort request below ends the session here, so the final cleanup must not see it as
        // open.
        pval->boOpen = 0;
        // The session is given up after a failure already reported.
        (void)_bkRequest(pval, PBK_REQ_END_ABORT);
        return ulRc;
    }
    // A header of the wrong length leaves the session open; _vrkbkValidateInit ends it because
    // boOpen is still set.
    if (pdata->actual_buff_size != VRKBK_MEDIA_HEADER_SIZE)
        return orcDamaged(VRKBK_RC_DAMAGED, _vrkbkImageName(psession).ac, "byte %llu: media header of %u bytes",
                          static_cast<unsigned long long>(0), pdata->actual_buff_size);
    pval->ullPosition = VRKBK_MEDIA_HEADER_SIZE;
    return 0;
}

// Gathers a piece of a tablespace control record, or takes a whole one.
[[nodiscard]] uint32_t _vrkbkConsolidatePOOL_CB(bkValidation* pval, const pbkObject* pobject)
{
    // A record can arrive whole or cut into several objects. Pieces are joined in the order in
    // which they are met until exactly VRKBK_CONTROL_RECORD_SIZE bytes are there, and then built
    // like a whole one.
    if (pobject->ulObjSize >= VRKBK_CONTROL_RECORD_SIZE) {
        // A whole record in the middle of a gathered one means that pieces of the earlier record
        // are lost.
        if (pval->ulGathered != 0)
            return orcDamaged(VRKBK_RC_DAMAGED, _vrkbkImageName(pval->psession).ac,
                              "byte %llu: control record after %u bytes of an unfinished one",
                              static_cast<unsigned long long>(pobject->ullPosition), pval->ulGathered);
        return _vrkbkBuildPOOL_CB(pval->pbkHandle, pval->psession, obytes(pobject->pData, pobject->ulObjSize),
                                  pobject->ullPosition);
    }
    // Written as a subtraction so that the sum of the two sizes cannot wrap. The right side is at
    // least 1, because a complete record resets ulGathered to 0.
    if (pobject->ulObjSize > VRKBK_CONTROL_RECORD_SIZE - pval->ulGathered)
        return orcDamaged(VRKBK_RC_DAMAGED, _vrkbkImageName(pval->psession).ac,
                          "byte %llu: control record pieces of %u and %u bytes exceed %u bytes",
                          static_cast<unsigned long long>(pobject->ullPosition), pval->ulGathered, pobject->ulObjSize,
                          VRKBK_CONTROL_RECORD_SIZE);
    // Allocated with the first piece and kept for later records of the pass. An image whose
    // records all come whole never needs it.
    if (pval->pGather == nullptr) {
        pval->pGather = static_cast<uint8_t*>(std::malloc(VRKBK_CONTROL_RECORD_SIZE));
        if (pval->pGather == nullptr)
            return orcFail(VRKBK_RC_MEMORY, vrku430e);
    }
    if (pobject->ulObjSize > 0)
        std::memcpy(pval->pGather + pval->ulGathered, pobject->pData, pobject->ulObjSize);
    pval->ulGathered += pobject->ulObjSize;
    if (pval->ulGathered < VRKBK_CONTROL_RECORD_SIZE)
        return 0;
    // Reset before building, so the next piece starts a new record. Messages about a gathered
    // record carry the position of its last piece.
    pval->ulGathered = 0;
    return _vrkbkBuildPOOL_CB(pval->pbkHandle, pval->psession, obytes(pval->pGather, VRKBK_CONTROL_RECORD_SIZE),
                              pobject->ullPosition);
}

// Loads the installation's decompression library (once a handle); a
// library that lacks an entry is named here.
[[nodiscard]] uint32_t _bkLoadCompr(pbk* pbk, const uint8_t* pObjHeader)
{
    return _vrkbkMissingEntry(vrkbkComprDllLoad(&pbk->compr, pObjHeader), pbk->compr.acPath);
}

// Replaces the object's data by its decompressed form in the work area.
[[nodiscard]] uint32_t _bkDecompress(bkValidation* pval, pbkObject* pobject)
{
    pbk* pbk = pval->pbkHandle;
    // The state goes from NONE to INFO when compression information is met and to LOADED when the
    // library is there. An object that is compressed while the state is still NONE cannot be
    // expanded by anything seen so far.
    if (pbk->iComprState == VRKBK_COMPR_NONE)
        return orcDamaged(VRKBK_RC_DAMAGED, _vrkbkImageName(pval->psession).ac,
                          "byte %llu: compressed object %s before any compression information",
                          static_cast<unsigned long long>(pobject->ullPosition), _vrkbkObjTypeName(pobject->ucType));
    // The image has given compression information but no library has been loaded yet, so the
    // library is loaded now, at the first object that needs it, and without an object header to go
    // by.
    if (pbk->iComprState == VRKBK_COMPR_INFO) {
        uint32_t ulRc = _bkLoadCompr(pbk, nullptr);
        if (ulRc != 0)
            return ulRc;
        pbk->iComprState = VRKBK_COMPR_LOADED;
    }
    if (!_vrkbkCanExpand(pbk))
        return _vrkbkCannotExpand(pval->psession, pobject);
    // The context and the work area are passed by address and kept in the validation, so that
    // later objects use them again.
    pbkExpansion expansion =
        _vrkbkExpand(&pbk->compr, &pval->pvDecompression, pobject, pobject->pData, &pval->pWork, &pval->ulWorkSize);
    uint32_t ulRc = _vrkbkExpansionFailure(pval->psession, pobject, &expansion);
    if (ulRc != 0)
        return ulRc;
    // From here on the handlers see plain data and its size, as if the object had never been
    // compressed. Header and position stay those of the image. pWork is read after the call, which
    // may have set it.
    pobject->pData = pval->pWork;
    pobject->ulObjSize = expansion.ulOut;
    return 0;
}

// Handles one object by its type.
[[nodiscard]] uint32_t _bkHandleObject(bkValidation* pval, pbkObject* pobject)
{
    pbk* pbk = pval->pbkHandle;
    // Noted before the type is handled: the boot page itself is an OBJ_T_DAT object and so counts
    // as data too.
    if (_vrkbkObjIsData(pobject->ucType))
        pval->boDataMet = 1;
    uint32_t ulRc = 0;
    switch (pobject->ucType) {
    case OBJ_T_DAT:
        // The boot page is recognised by its token within tablespace 0, and only while the handle
        // still asks for it. Without the flag the object is passed over like other table data.
        if (pobject->usToken == SYSBOOT_TOKEN && pobject->iTbspaceId == 0 && (pbk->ulFlags & VRKBK_F_NEED_SYSBOOT)) {
            // Takes its input from the session's current object, which _bkWalkBuffer sets just
            // before this call.
            ulRc = _vrkbkLoadSysboot(pval->psession);
            pval->boSysbootFound = 1;
        }
        break;
    case OBJ_T_LIST_OF_TABLESPACES: ulRc = _vrkbkBuildLOT(pbk, pval->psession, pobject); break;
    case OBJ_T_TABLESPACE_TABLE: ulRc = _vrkbkConsolidatePOOL_CB(pval, pobject); break;
    case OBJ_T_COMPRLIB:
        // The object's header is passed along, unlike in the load that _bkDecompress does on
        // demand.
        ulRc = _bkLoadCompr(pbk, pobject->pHeader);
        if (ulRc == 0)
            pbk->iComprState = VRKBK_COMPR_LOADED;
        // A result of level 0 does not stop the pass. The state is raised only after a load that
        // returned 0, so in the other cases it stays what it was.
        if (orcLevel(ulRc) == 0)
            ulRc = 0;
        break;
    case OBJ_T_COMPRLIB_DATA:
        // Raised from NONE only: when the library object came first, the state is LOADED already
        // and must not fall back to INFO, which would load again.
        if (pbk->iComprState == VRKBK_COMPR_NONE)
            pbk->iComprState = VRKBK_COMPR_INFO;
        ulRc = _vrkbkInitComprDb2Info(&pbk->compr, pbk, pval->psession, pobject);
        if (orcLevel(ulRc) == 0)
            ulRc = 0;
        break;
    case OBJ_T_BACKUP_TAIL:
        OMSGS_TRACE("End of the backup at %llu\n", static_cast<unsigned long long>(pobject->ullPosition));
        break;
    default: break;
    }
    return ulRc;
}

// Walks the objects of the buffer just read.
[[nodiscard]] uint32_t _bkWalkBuffer(bkValidation* pval, size_t ulDelivered)
{
    pbk* pbk = pval->pbkHandle;
    pbkSession* psession = pval->psession;
    size_t ulPos = 0;
    // Ends at the end of the objects, at a failure, or as soon as the pass knows enough. In the
    // last case the rest of the buffer is left unread, and 0 is returned just as at a normal end;
    // the caller tells them apart by the two flags.
    for (;;) {
        pbkObject object;
        pbkWalk walk = _vrkbkNextObject(psession, pval->pBuffer, ulDelivered, &ulPos, pval->ullPosition, &object);
        if (walk == PBK_WALK_END)
            return 0;
        if (walk == PBK_WALK_DAMAGED)
            return VRKBK_RC_DAMAGED;
        OMSGS_TRACE("Object %s token %u tablespace %d size %u at %llu%s\n", _vrkbkObjTypeName(object.ucType),
                    object.usToken, object.iTbspaceId, object.ulObjSize,
                    static_cast<unsigned long long>(object.ullPosition),
                    (object.usFlags & OBJ_F_COMPRESSED) ? " compressed" : "");
        uint32_t ulRc = 0;
        // Expansion comes before handling, since the handlers read the data as it is.
        if (object.usFlags & OBJ_F_COMPRESSED)
            ulRc = _bkDecompress(pval, &object);
        if (ulRc == 0) {
            // _vrkbkLoadSysboot gets the session and not the object, so the current object and its
            // data are put there first, after the expansion has replaced the data pointer.
            psession->object = object;
            psession->pPosition = object.pData;
            ulRc = _bkHandleObject(pval, &object);
        }
        if (ulRc != 0)
            return ulRc;
        // Looked at after each object, because a control record just built can have cleared the
        // flag in _vrkbkBuildPOOL_CB.
        if (!(pbk->ulFlags & VRKBK_F_NEED_SYSBOOT))
            pval->boSysbootFound = 1;
        // The information wanted here precedes the table data, so once data has begun and no boot
        // page is outstanding there is nothing more to look for.
        if (pval->boDataMet && pval->boSysbootFound)
            return 0;
    }
}

// Moves to the next image object: 1 when there is one and it is open, 0 at
// the end of the backup; a failure in *pulRc.
[[nodiscard]] int _bkNextImageObject(bkValidation* pval, uint32_t* pulRc)
{
    // With 3 image objects the numbers 0, 1 and 2 are valid. Reaching 3 returns 0 while the last
    // session is still open, which _vrkbkValidateInit then ends.
    pval->iSequence++;
    if (pval->iSequence >= pval->pbkHandle->iObjectsInBackup)
        return 0;
    *pulRc = _bkEnd(pval, PBK_REQ_END_COMMIT);
    // End, open and header check run in this order, each only if the one before succeeded, since
    // one session serves all image objects in turn.
    if (*pulRc == 0)
        *pulRc = _bkOpenObject(pval);
    if (*pulRc == 0)
        *pulRc = _bkMediaHeader(pval, false);
    // The result 0 covers both the end of the backup and a failure. The caller tells them apart by
    // *pulRc, which the end of the backup leaves unchanged.
    return *pulRc == 0;
}

// One pass over the image.
[[nodiscard]] uint32_t _bkValidatePass(bkValidation* pval)
{
    pbk* pbk = pval->pbkHandle;
    // A second pass meets the compression objects again from the start, so the state of the first
    // must not carry over.
    pbk->iComprState = VRKBK_COMPR_NONE;
    pval->iSequence = 0;
    uint32_t ulRc = _bkOpenObject(pval);
    if (ulRc == 0)
        ulRc = _bkMediaHeader(pval, true);
    if (ulRc == 0) {
        // Cannot be allocated earlier: its size comes from the media header. The pointer in the
        // data block, null until now, is set along with it.
        pval->pBuffer = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(pbk->iImageBufferSize)));
        if (pval->pBuffer == nullptr)
            ulRc = orcFail(VRKBK_RC_MEMORY, vrku430e);
        pval->psession->pData->dataptr = reinterpret_cast<char*>(pval->pBuffer);
    }
    // Starts as found when no boot page is asked for; the pass then ends at the first data object.
    pval->boSysbootFound = !(pbk->ulFlags & VRKBK_F_NEED_SYSBOOT);
    pval->boDataMet = 0;
    Data* pdata = pval->psession->pData;
    while (ulRc == 0) {
        // A signal that ends the run stops the pass at the next buffer.
        if (osignalInterrupted() != 0) {
            // The session is left open here and ended by _vrkbkValidateInit. The code is not 0, so
            // no second pass follows.
            ulRc = VRKBK_RC_INTERRUPTED;
            break;
        }
        // Set again for every read, because opening an image object lowers it to the size of the
        // media header.
        pdata->buff_size = static_cast<uint32_t>(pbk->iImageBufferSize);
        pdata->actual_buff_size = 0;
        pbkReply reply = _bkRequest(pval, PBK_REQ_GET);
        int32_t iRc = reply.iStorage;
        // The end codes are accepted along with the codes for more data, since the last buffer can
        // come together with the end. It is walked before the loop looks at the code.
        if (reply.ulRc != 0 || (iRc != SQLUV_MORE_DATA && iRc != SQLUV_OK && iRc != SQLUV_ENDOFMEDIA &&
                                iRc != SQLUV_ENDOFMEDIA_NO_DATA && iRc != SQLUV_END_OF_DATA)) {
            ulRc = _vrkbkReplyFailure(pval->psession, "GET", reply);
            pval->boOpen = 0;
            // The session is given up after a failure already reported.
            (void)_bkRequest(pval, PBK_REQ_END_ABORT);
            break;
        }
        size_t ulDelivered = pdata->actual_buff_size;
        // The walk takes the delivered count as the length of the buffer, so a count above the
        // size asked for must not reach it.
        if (ulDelivered > pdata->buff_size) {
            ulRc = orcDamaged(VRKBK_RC_DAMAGED, _vrkbkImageName(pval->psession).ac,
                              "byte %llu: %zu bytes delivered for %u asked",
                              static_cast<unsigned long long>(pval->ullPosition), ulDelivered, pdata->buff_size);
            break;
        }
        // A source that delivers nothing while announcing more would be read
        // for ever: its image object ends there.
        if (ulDelivered == 0 && (iRc == SQLUV_MORE_DATA || iRc == SQLUV_OK))
            iRc = SQLUV_ENDOFMEDIA_NO_DATA;
        ulRc = _bkWalkBuffer(pval, ulDelivered);
        // Moved on by the bytes delivered, not by those walked, so that the next buffer's position
        // is right even if the walk stopped at filling zeros.
        pval->ullPosition += ulDelivered;
        if (ulRc != 0)
            break;
        bool boMore = iRc == SQLUV_MORE_DATA || iRc == SQLUV_OK;
        // Data has begun but the boot page is missing, so it may be in another image object. The
        // first pass moves on at once; the full pass first reads the current one until it no
        // longer announces more data. As boDataMet stays set, the first pass reads a single buffer
        // of each later image object before it moves on again.
        if (pval->boDataMet && !pval->boSysbootFound && pbk->iObjectsInBackup > 0 &&
            (!pval->boFullPass || iRc != SQLUV_MORE_DATA)) {
            // Either no image object is left or the change failed; ulRc holds 0 in the first case
            // and the failure in the second.
            if (!_bkNextImageObject(pval, &ulRc))
                break;
            continue;
        }
        if (!boMore || (pval->boDataMet && pval->boSysbootFound))
            break;
    }
    return ulRc;
}

} // namespace

// ---------------------------------------------------------------------------

const char* _vrkbkObjTypeName(uint8_t ucType)
{
    // Type -1 is stored as 0xFF and takes entry 0. Type 0 gives entry 1, "SQLUDAT", and type 35
    // gives entry 36, the last. Type 36 would give 37 and is answered with "UNKNOWN".
    size_t ulIndex = ucType == 0xFF ? 0 : size_t(ucType) + 1;
    return ulIndex < sizeof apzcObjType / sizeof apzcObjType[0] ? apzcObjType[ulIndex] : "UNKNOWN";
}

// The types after which the search for the leading information may stop. OBJ_T_END_OF_INITIAL_DATA
// is among them, so it ends the search in the same way as a table's own data.
bool _vrkbkObjIsData(uint8_t ucType)
{
    switch (ucType) {
    case OBJ_T_DAT:
    case OBJ_T_INX:
    case OBJ_T_LF:
    case OBJ_T_LOB:
    case OBJ_T_LOBA:
    case OBJ_T_DMS_DATA:
    case OBJ_T_DMS_LOB:
    case OBJ_T_DMS_LONG:
    case OBJ_T_SMS_LOB:
    case OBJ_T_SMS_LONG:
    case OBJ_T_BUFFERPOOL_FILE:
    case OBJ_T_END_OF_INITIAL_DATA: return true;
    default: return false;
    }
}

// The name is returned by value, so its text lives until the end of the full expression in the
// caller. Passing .ac to a message call is fine; keeping the pointer beyond that statement is not.
pbkImageName _vrkbkImageName(const pbkSession* psession) noexcept
{
    pbkImageName name;
    const DB2_info* pinfo = psession->pInitInput->DB2_session;
    // A backup asked for without a time is shown with "*" in its place.
    const char* pzcTime = pinfo->timestamp != nullptr && *pinfo->timestamp != '\0' ? pinfo->timestamp : "*";
    // Image objects are counted from 0 but named from 1: object 0 of partition 0 ends in ".001"
    // and contains "NODE0000". A name too long for the field is cut.
    std::snprintf(name.ac, sizeof name.ac, "%s.%s.%s.NODE%04d.%s.%03u", pinfo->alias, pinfo->type, pinfo->db2instance,
                  pinfo->nodeNum, pzcTime, psession->pData->obj_num + 1);
    return name;
}

uint32_t _vrkbkSameBackup(const pbkSession* psession, const uint8_t* pFirst, const uint8_t* pHeader) noexcept
{
    // One comparison covers all fields from the alias up to the release. It is exact to the byte,
    // unlike _bkAskedBackup, so differences in case or behind the ending zero of a name count as
    // well.
    if (std::memcmp(pFirst + BMH_ALIAS, pHeader + BMH_ALIAS, BMH_RELEASE - BMH_ALIAS) == 0)
        return 0;
    char acAlias[2][10], acTime[2][16];
    // Index 0 is the header just read and index 1 the first file's, the order in which the message
    // names them.
    const uint8_t* ap[2] = {pHeader, pFirst};
    // Zero-ended fields: their text up to the end.
    for (int i = 0; i < 2; i++) {
        _bkPrintable(ap[i] + BMH_ALIAS, strnlen(reinterpret_cast<const char*>(ap[i] + BMH_ALIAS), 9), acAlias[i]);
        _bkPrintable(ap[i] + BMH_TIMESTAMP, strnlen(reinterpret_cast<const char*>(ap[i] + BMH_TIMESTAMP), 15),
                     acTime[i]);
    }
    obytes header(pHeader, VRKBK_MEDIA_HEADER_SIZE), first(pFirst, VRKBK_MEDIA_HEADER_SIZE);
    return orcDamaged(VRKBK_RC_DAMAGED, _vrkbkImageName(psession).ac,
                      "byte 0: media header of %s, %s, partition %u; the image's first file is of %s, %s, partition "
                      "%u: a file of another backup",
                      acAlias[0], acTime[0], get_be16(header, BMH_NODE), acAlias[1], acTime[1],
                      get_be16(first, BMH_NODE));
}

pbkWalk _vrkbkNextObject(const pbkSession* psession, uint8_t* pBuffer, size_t ulSize, size_t* pulPos, uint64_t ullBase,
                         pbkObject* pobject)
{
    // *pulPos is advanced only when an object is returned; at the end and on damage it keeps its
    // value. The caller starts it at 0 and passes it back unchanged from call to call.
    size_t ulPos = *pulPos;
    // A remainder too short for a header is the end, not damage. The first test keeps the
    // subtraction from wrapping and also guarantees the later ones.
    if (ulPos > ulSize || ulSize - ulPos < VRKBK_OBJ_HEADER_SIZE)
        return PBK_WALK_END;
    const uint8_t* pHeader = pBuffer + ulPos;
    uint64_t ullPosition = ullBase + ulPos;
    if (std::memcmp(pHeader, OBJ_EYECATCHER, OBJ_EYECATCHER_LEN) != 0) {
        // The rest of a buffer after its last object is zero.
        if (_bkAllZero(pHeader, VRKBK_OBJ_HEADER_SIZE))
            return PBK_WALK_END;
        char acSeen[OBJ_EYECATCHER_LEN + 1];
        _bkPrintable(pHeader, OBJ_EYECATCHER_LEN, acSeen);
        // The walk's result carries the failure: its callers give VRKBK_RC_DAMAGED.
        (void)orcDamaged(VRKBK_RC_DAMAGED, _vrkbkImageName(psession).ac,
                         "byte %llu: object header expected, \"%s\" found",
                         static_cast<unsigned long long>(ullPosition), acSeen);
        return PBK_WALK_DAMAGED;
    }
    obytes header(pHeader, VRKBK_OBJ_HEADER_SIZE);
    // Header, name and data are pointers into the caller's buffer, not copies, and lose their
    // meaning when it is filled again.
    pobject->pHeader = pHeader;
    pobject->ulObjSize = get_be32(header, OBJ_OBJSIZE);
    pobject->ulFileSize = get_be32(header, OBJ_FILESIZE);
    pobject->usToken = get_be16(header, OBJ_TOKEN);
    pobject->ucType = get_u8(header, OBJ_TYPE);
    pobject->pcName = reinterpret_cast<const char*>(pHeader + OBJ_NAME);
    // A name that fills its whole field has no ending zero, so the length has to be kept beside
    // the pointer.
    pobject->ulNameLen = strnlen(pobject->pcName, OBJ_NAME_SIZE);
    pobject->usFlags = get_be16(header, OBJ_FLAGS);
    pobject->ulOffset = get_be32(header, OBJ_OFFSET);
    pobject->iTbspaceId = static_cast<int32_t>(get_be32(header, OBJ_TBSPACE_ID));
    pobject->ulExpandedSize = get_be32(header, OBJ_EXPANDED_SIZE);
    pobject->ullPosition = ullPosition;
    ulPos += VRKBK_OBJ_HEADER_SIZE;
    // Compared with what is left behind the header, so that no addition can wrap: with 100 bytes
    // left, an object of 100 is accepted and one of 101 refused.
    if (pobject->ulObjSize > ulSize - ulPos) {
        // The walk's result carries the failure: its callers give VRKBK_RC_DAMAGED.
        (void)orcDamaged(VRKBK_RC_DAMAGED, _vrkbkImageName(psession).ac,
                         "byte %llu: object %s of %u bytes runs past the %zu bytes left in its buffer",
                         static_cast<unsigned long long>(ullPosition), _vrkbkObjTypeName(pobject->ucType),
                         pobject->ulObjSize, ulSize - ulPos);
        return PBK_WALK_DAMAGED;
    }
    // Objects are cut to fit a buffer before they are compressed: more than
    // a buffer once expanded is a damaged size, not one to allocate.
    int32_t iBuffer = psession->pbkHandle->iImageBufferSize;
    // The expanded size is looked at for compressed objects alone; in others it has no bearing on
    // the data.
    if ((pobject->usFlags & OBJ_F_COMPRESSED) && pobject->ulExpandedSize > static_cast<uint32_t>(iBuffer)) {
        // The walk's result carries the failure: its callers give VRKBK_RC_DAMAGED.
        (void)orcDamaged(VRKBK_RC_DAMAGED, _vrkbkImageName(psession).ac,
                         "byte %llu: object %s expands to %u bytes, more than a buffer of %d",
                         static_cast<unsigned long long>(ullPosition), _vrkbkObjTypeName(pobject->ucType),
                         pobject->ulExpandedSize, iBuffer);
        return PBK_WALK_DAMAGED;
    }
    // An object of size 0 is valid; its data pointer may then stand at the very end of the buffer.
    pobject->pData = pBuffer + ulPos;
    *pulPos = ulPos + pobject->ulObjSize;
    return PBK_WALK_OBJECT;
}

void _vrkbkFreeImageState(pbk* pbk)
{
    void* pitem;
    // Blocks are in the chain even when their building failed halfway. They were zeroed at
    // allocation, so an array or name never reached is null and is skipped or passed to free
    // without effect.
    while ((pitem = ochaineRemoveTopItem(&pbk->chainePoolCb)) != nullptr) {
        auto* pPoolCb = static_cast<POOL_CB*>(pitem);
        for (uint32_t ul = 0; pPoolCb->aCont != nullptr && ul < pPoolCb->ulNbContainers; ul++)
            if (pPoolCb->aCont[ul].pcharName != nullptr)
                ocharDestroy(pPoolCb->aCont[ul].pcharName);
        std::free(pPoolCb->aCont);
        std::free(pPoolCb->pRanges);
        std::free(pPoolCb);
    }
    // The list's entries point to control blocks but do not own them; the chain does. Resetting
    // list and count here lets this function run again on the same handle.
    std::free(pbk->pLOT);
    pbk->pLOT = nullptr;
    pbk->iNbTablespaces = 0;
}

uint32_t _vrkbkBuildLOT(pbk* pbk, const pbkSession* psession, const pbkObject* pobject)
{
    // The two layouts have entries of different length, and the release marker from the media
    // header decides. The size of the object must divide evenly, or the entries cannot be told
    // apart.
    size_t ulEntry = pbk->iReleaseMarker == 8 ? LOT_ENTRY_V8 : LOT_ENTRY_OLD;
    if (pobject->ulObjSize % ulEntry != 0)
        return orcDamaged(VRKBK_RC_DAMAGED, _vrkbkImageName(psession).ac,
                          "byte %llu: list of tablespaces of %u bytes in entries of %zu",
                          static_cast<unsigned long long>(pobject->ullPosition), pobject->ulObjSize, ulEntry);
    size_t ulCount = pobject->ulObjSize / ulEntry;
    // One zeroed entry more than the list holds: its type 0 stops the search in
    // _vrkbkBuildPOOL_CB. It also makes an empty list a real allocation, so null means that memory
    // ran out.
    auto* pLOT = static_cast<pbkLOTCursor*>(std::calloc(ulCount + 1, sizeof(pbkLOTCursor)));
    if (pLOT == nullptr)
        return orcFail(VRKBK_RC_MEMORY, vrku430e);
    // The old list is given up only when the new one exists, so running out of memory leaves the
    // handle with the list it had.
    std::free(pbk->pLOT);
    pbk->pLOT = pLOT;
    pbk->iNbTablespaces = static_cast<int32_t>(ulCount);
    obytes list(pobject->pData, pobject->ulObjSize);
    bool boCatalog = false;
    for (size_t ul = 0; ul < ulCount; ul++) {
        size_t ulAt = ul * ulEntry;
        pbkLOTCursor* pentry = &pLOT[ul];
        std::memcpy(pentry->acName, list.data() + ulAt + LOT_NAME, LOT_NAME_SIZE);
        pentry->sId = static_cast<int16_t>(get_be16(list, ulAt + LOT_ID));
        pentry->iType = static_cast<int32_t>(get_be32(list, ulAt + LOT_TYPE));
        OMSGS_TRACE("Tablespace %s id %d type %d\n", pentry->acName, pentry->sId, pentry->iType);
        // Tablespace 0 holds the catalog. The first entry with this id decides; a repeated one
        // changes nothing.
        if (pentry->sId != 0 || boCatalog)
            continue;
        boCatalog = true;
        pbk->iCatalogTsType = pentry->iType;
        // Everything but a DMS tablespace is treated as SMS. Only within DMS does the release
        // marker matter.
        bkCatalogIds ids = pentry->iType != VRKBK_TS_DMS ? BCK_IDS_SMS
                           : pbk->iReleaseMarker == 8    ? BCK_IDS_DMS_V8
                                                         : BCK_IDS_DMS;
        // Set each time a list is built. A full pass therefore starts from the indexes again, even
        // if a boot page had already replaced them.
        pbk->iSysTablesId = ids.iSysTables;
        pbk->iSysColumnsId = ids.iSysColumns;
        pbk->iSysTablespacesId = ids.iSysTablespaces;
        pbk->iSysDatatypesId = ids.iSysDatatypes;
    }
    return 0;
}

uint32_t _vrkbkBuildPOOL_CB(pbk* pbk, const pbkSession* psession, obytes record, uint64_t ullPosition)
{
    int16_t sId = static_cast<int16_t>(get_be16(record, SPCS_ID));
    pbkLOTCursor* pentry = nullptr;
    // The walk ends at the first entry without a positive type, normally the zeroed one at the
    // end. Before any list has been met the pointer is null and nothing is found.
    for (pbkLOTCursor* p = pbk->pLOT; p != nullptr && p->iType > 0; p++)
        if (p->sId == sId) {
            pentry = p;
            break;
        }
    // Not a failure: the record is skipped and no block joins the chain, so it does not add to the
    // count compared at the end of this function.
    if (pentry == nullptr) {
        OMSGS_TRACE("Control record of tablespace %d, which the list lacks\n", sId);
        return 0;
    }
    uint32_t ulNbCont = get_be32(record, SPCS_NB_CONT);
    uint32_t ulListSize = get_be32(record, SPCS_CONT_LIST_SIZE);
    uint32_t ulNbRanges = get_be32(record, SPCS_NB_RANGES);
    uint32_t ulPageSize = get_be32(record, SPCS_PAGE_SIZE);
    uint32_t ulExtentSize = get_be32(record, SPCS_EXTENT_SIZE);
    uint32_t ulStripe = get_be32(record, SPCS_STRIPE_WIDTH);
    // A width of 0 stands for stripes across all containers. It has to be replaced before the
    // checks, because the size of a range entry depends on it.
    if (ulStripe == 0)
        ulStripe = ulNbCont;
    // A container record takes its 52 bytes and a name of one byte at least.
    constexpr uint32_t ulMinCont = CONT_NAME + 1;
    if (ulPageSize != 4096 && ulPageSize != 8192 && ulPageSize != 16384 && ulPageSize != 32768)
        return orcDamaged(VRKBK_RC_DAMAGED, _vrkbkImageName(psession).ac,
                          "byte %llu: control record of tablespace %d: page size %u",
                          static_cast<unsigned long long>(ullPosition), sId, ulPageSize);
    if (ulExtentSize == 0)
        return orcDamaged(VRKBK_RC_DAMAGED, _vrkbkImageName(psession).ac,
                          "byte %llu: control record of tablespace %d: extent size 0",
                          static_cast<unsigned long long>(ullPosition), sId);
    // A stripe cannot span more containers than there are. Together with the next check this also
    // bounds the size of a range entry.
    if (ulStripe > ulNbCont)
        return orcDamaged(VRKBK_RC_DAMAGED, _vrkbkImageName(psession).ac,
                          "byte %llu: control record of tablespace %d: stripes of %u of %u containers",
                          static_cast<unsigned long long>(ullPosition), sId, ulStripe, ulNbCont);
    // The sum is made in 64 bits and the count is checked by division, so neither can wrap. With
    // at least 53 bytes a container, a list of 530 bytes holds 10 at most. This limits the array
    // allocated below to what the record can describe.
    if (uint64_t(SPCS_CONTAINERS) + ulListSize > record.size() || ulNbCont > ulListSize / ulMinCont)
        return orcDamaged(VRKBK_RC_DAMAGED, _vrkbkImageName(psession).ac,
                          "byte %llu: control record of tablespace %d: %u containers in a list of %u bytes",
                          static_cast<unsigned long long>(ullPosition), sId, ulNbCont, ulListSize);
    // Each range has a fixed part and 4 bytes for each container of a stripe: a width of 3 adds 12
    // bytes.
    uint64_t ullRangeSize = SPCS_RANGE_FIXED + 4ull * ulStripe;
    // The ranges lie between their own start and the container list and must not reach into it.
    // The product is made in 64 bits.
    if (SPCS_RANGES + ulNbRanges * ullRangeSize > SPCS_CONTAINERS)
        return orcDamaged(VRKBK_RC_DAMAGED, _vrkbkImageName(psession).ac,
                          "byte %llu: control record of tablespace %d: %u ranges of %llu bytes",
                          static_cast<unsigned long long>(ullPosition), sId, ulNbRanges,
                          static_cast<unsigned long long>(ullRangeSize));

    // Nothing is allocated until all sizes above have been checked, so a refused record leaves no
    // trace in the handle.
    auto* pPoolCb = static_cast<POOL_CB*>(std::calloc(1, sizeof(POOL_CB)));
    if (pPoolCb == nullptr)
        return orcFail(VRKBK_RC_MEMORY, vrku430e);
    pPoolCb->ulFirstWord = get_be32(record, SPCS_FIRST_WORD);
    pPoolCb->ulSecondWord = get_be32(record, SPCS_SECOND_WORD);
    pPoolCb->sTbspaceId = sId;
    pPoolCb->ulFlags = get_be32(record, SPCS_FLAGS);
    pPoolCb->ulExtentSize = ulExtentSize;
    pPoolCb->ulPages = get_be32(record, SPCS_PAGES);
    pPoolCb->ulNbContainers = ulNbCont;
    pPoolCb->ulContListSize = ulListSize;
    pPoolCb->ulNbRanges = ulNbRanges;
    pPoolCb->ulPageSize = ulPageSize;
    pPoolCb->ulStripeWidth = ulStripe;
    pPoolCb->ulRangeEntrySize = static_cast<uint32_t>(ullRangeSize);
    // In the chain from now on, so that the handle releases it on any failure.
    ochaineAppend(&pbk->chainePoolCb, pPoolCb);
    // The ranges are copied because the record lies in the read buffer, the work area or the
    // gather area, all of which are used again.
    size_t ulRanges = static_cast<size_t>(ulNbRanges * ullRangeSize);
    if (ulRanges > 0) {
        pPoolCb->pRanges = static_cast<uint8_t*>(std::malloc(ulRanges));
        if (pPoolCb->pRanges == nullptr)
            return orcFail(VRKBK_RC_MEMORY, vrku430e);
        std::memcpy(pPoolCb->pRanges, record.data() + SPCS_RANGES, ulRanges);
    }
    // At least one entry even without containers, so that null can only mean that memory ran out.
    pPoolCb->aCont = static_cast<pbkPoolCbCont*>(std::calloc(ulNbCont > 0 ? ulNbCont : 1, sizeof(pbkPoolCbCont)));
    if (pPoolCb->aCont == nullptr)
        return orcFail(VRKBK_RC_MEMORY, vrku430e);
    obytes list = record.subspan(SPCS_CONTAINERS, ulListSize);
    size_t ulAt = 0;
    uint64_t ullUsable = 0, ullTotal = 0;
    for (uint32_t ul = 0; ul < ulNbCont; ul++) {
        // First the fixed part and one byte of name must fit, which keeps the length given to
        // memchr from wrapping; then the name's ending zero must lie within the list.
        const void* pEnd = obytesFits(list, ulAt, ulMinCont)
                               ? std::memchr(list.data() + ulAt + CONT_NAME, 0, list.size() - ulAt - CONT_NAME)
                               : nullptr;
        if (pEnd == nullptr)
            return orcDamaged(VRKBK_RC_DAMAGED, _vrkbkImageName(psession).ac,
                              "byte %llu: control record of tablespace %d: container %u runs past its list of %u bytes",
                              static_cast<unsigned long long>(ullPosition), sId, ul, ulListSize);
        size_t ulName = static_cast<size_t>(static_cast<const uint8_t*>(pEnd) - (list.data() + ulAt + CONT_NAME));
        pbkPoolCbCont* pCont = &pPoolCb->aCont[ul];
        pCont->ulType = get_be32(list, ulAt + CONT_TYPE);
        pCont->ulPages = get_be32(list, ulAt + CONT_PAGES);
        pCont->ulUsablePages = get_be32(list, ulAt + CONT_USABLE);
        for (size_t ulWord = 0; ulWord < 3; ulWord++)
            pCont->aulWords[ulWord] = get_be32(list, ulAt + CONT_WORDS + 4 * ulWord);
        // The name is given by its length without the ending zero and is taken to be in code page
        // 850. The block owns the result, which _vrkbkFreeImageState destroys.
        pCont->pcharName =
            ocharCreateFromFixed(list.data() + ulAt + CONT_NAME, static_cast<int>(ulName), OCHAR_CCSID_850);
        if (pCont->pcharName == nullptr)
            return orcFail(VRKBK_RC_MEMORY, vrku430e);
        ullUsable += pCont->ulUsablePages;
        ullTotal += pCont->ulPages;
        // Records have no fixed length: a name of 10 characters makes 52 + 10 + 1 = 63 bytes to
        // the next one.
        ulAt += CONT_NAME + ulName + 1;
    }
    // The list entry is filled last, so a record that fails partway leaves it without a pointer to
    // an incomplete block.
    pentry->iPageSize = static_cast<int32_t>(ulPageSize);
    pentry->iExtentSize = static_cast<int32_t>(ulExtentSize);
    // Added, not assigned: if a tablespace has more than one control record, the page counts are
    // summed, while the sizes and the block are those of the latest.
    pentry->ullUsablePages += ullUsable;
    pentry->ullTotalPages += ullTotal;
    pentry->pPoolCb = pPoolCb;
    OMSGS_TRACE("Control block of tablespace %d: flags 0x%x, page size %u, extent size %u, %u containers, %u ranges\n",
                sId, pPoolCb->ulFlags, ulPageSize, ulExtentSize, ulNbCont, ulNbRanges);
    // With a DMS catalog and as many control blocks as listed tablespaces, the ids set by
    // _vrkbkBuildLOT are enough. Clearing the flag makes _bkWalkBuffer treat the boot page as
    // found.
    if (pbk->iCatalogTsType == VRKBK_TS_DMS && pbk->chainePoolCb.iItemCount == pbk->iNbTablespaces)
        pbk->ulFlags &= ~VRKBK_F_NEED_SYSBOOT;
    return 0;
}

uint32_t _vrkbkLoadSysboot(pbkSession* psession)
{
    // Expects the session's object and position to describe the boot page and the handle to hold
    // the indexes from the list of tablespaces, since each file id is looked up by the index it
    // replaces.
    pbk* pbk = psession->pbkHandle;
    const pbkObject* pobject = &psession->object;
    // The object can hold more than the boot page, so no more than the largest page size is looked
    // at.
    uint32_t ulPage = pobject->ulObjSize < VRKTS_PAGE_SIZE_MAX ? pobject->ulObjSize : VRKTS_PAGE_SIZE_MAX;
    if (ulPage < VRKTS_PH_FIELDS)
        return orcDamaged(VRKBK_RC_DAMAGED, _vrkbkImageName(psession).ac, "byte %llu: boot page of %u bytes",
                          static_cast<unsigned long long>(pobject->ullPosition), pobject->ulObjSize);
    uint16_t usType = 0;
    const uint8_t* pRecord = vrktsReadSlot(psession->pPosition, ulPage, SYSBOOT_SLOT, &usType);
    // Separated from the case below, so the message can tell a slot that points outside the page
    // from one that holds no row.
    if (pRecord == nullptr && usType == VRKTS_REC_DAMAGED)
        return orcDamaged(VRKBK_RC_DAMAGED, _vrkbkImageName(psession).ac,
                          "byte %llu: boot page: slot %d lies outside the page",
                          static_cast<unsigned long long>(pobject->ullPosition), SYSBOOT_SLOT);
    // Without the ids the catalog cannot be read: the image is named.
    if (pRecord == nullptr || (usType != VRKTS_REC_NORMAL && usType != VRKTS_REC_OVERFLOW))
        return orcDamaged(VRKBK_RC_DAMAGED, _vrkbkImageName(psession).ac,
                          "byte %llu: boot page: slot %d holds no row (record type %u)",
                          static_cast<unsigned long long>(pobject->ullPosition), SYSBOOT_SLOT, usType);
    obytes record(pRecord, vrktsGetRecordLength(pRecord));
    uint8_t ucKind = get_u8(record, SYSBOOT_RECORD_KIND);
    if (ucKind == SYSBOOT_RECORD_COMPRESSED)
        return orcDamaged(VRKBK_RC_DAMAGED, _vrkbkImageName(psession).ac,
                          "byte %llu: boot page: slot %d holds a value-compressed record",
                          static_cast<unsigned long long>(pobject->ullPosition), SYSBOOT_SLOT);
    if (ucKind != SYSBOOT_RECORD_NORMAL)
        return 0;
    if (!obytesFits(record, SYSBOOT_FIXED_PART, 2))
        return orcDamaged(VRKBK_RC_DAMAGED, _vrkbkImageName(psession).ac, "byte %llu: boot record of %zu bytes",
                          static_cast<unsigned long long>(pobject->ullPosition), record.size());
    // The offset stored in the fixed part leads to the entry of index 2: with 4 bytes an entry, 4
    // * 2 cancels the 8 taken off here, and index 27 lies 100 bytes further. Signed 64-bit
    // arithmetic, because a small offset can make the base negative.
    int64_t llBase = SYSBOOT_FIXED_PART + get_be16(record, SYSBOOT_FIXED_PART) - 8;
    int32_t* apiIds[] = {&pbk->iSysTablesId, &pbk->iSysColumnsId, &pbk->iSysTablespacesId};
    // The new ids are collected here first. A failure in any of them then leaves the indexes in
    // the handle untouched.
    int32_t aiNew[3];
    for (size_t ul = 0; ul < 3; ul++) {
        int64_t llAt = llBase + 4 * int64_t(*apiIds[ul]);
        if (llAt < 0 || !obytesFits(record, static_cast<size_t>(llAt), 2))
            return orcDamaged(VRKBK_RC_DAMAGED, _vrkbkImageName(psession).ac,
                              "byte %llu: boot record of %zu bytes: file id of index %d at %lld",
                              static_cast<unsigned long long>(pobject->ullPosition), record.size(), *apiIds[ul],
                              static_cast<long long>(llAt));
        // Entries are 4 bytes apart, but the id is the first 2 bytes, read as a signed number.
        aiNew[ul] = static_cast<int16_t>(get_be16(record, static_cast<size_t>(llAt)));
    }
    // The catalog tables are files of their own: SYSTABLES and SYSCOLUMNS of
    // one id would leave one of their readers waiting for pages the other takes.
    for (size_t ul = 0; ul < 3; ul++)
        if (aiNew[ul] == aiNew[(ul + 1) % 3])
            return orcDamaged(VRKBK_RC_DAMAGED, _vrkbkImageName(psession).ac,
                              "byte %llu: boot record gives two catalog tables the file id %d",
                              static_cast<unsigned long long>(pobject->ullPosition), aiNew[ul]);
    // All three are known to be readable and different from one another, so they can replace the
    // indexes together.
    for (size_t ul = 0; ul < 3; ul++)
        *apiIds[ul] = aiNew[ul];
    // Only a catalog with distinct types needs SYSDATATYPES: a record too
    // short to name it leaves it unnamed (0) rather than the image refused.
    int64_t llDatatypes = llBase + 4 * int64_t(pbk->iSysDatatypesId);
    // Looked up by its index in the same way, after the three that must be there.
    pbk->iSysDatatypesId = llDatatypes >= 0 && obytesFits(record, static_cast<size_t>(llDatatypes), 2)
                               ? static_cast<int16_t>(get_be16(record, static_cast<size_t>(llDatatypes)))
                               : 0;
    // Tells users of the handle that the ids come from the boot page. _vrkbkValidateInit clears it
    // before each pass.
    pbk->ulFlags |= VRKBK_F_SYSBOOT_LOADED;
    OMSGS_TRACE("Boot page: SYSTABLES %d, SYSCOLUMNS %d, SYSTABLESPACES %d, SYSDATATYPES %d\n", pbk->iSysTablesId,
                pbk->iSysColumnsId, pbk->iSysTablespacesId, pbk->iSysDatatypesId);
    return 0;
}

uint32_t _vrkbkInitComprDb2Info(pbkCompr* pcompr, pbk* pbk, const pbkSession* psession, const pbkObject* pobject)
{
    // Builds the block that describes the backup to the decompression library. Most of it comes
    // from the media header in the handle, so that must have been read before; the options come
    // from this object.
    obytes info(pobject->pData, pobject->ulObjSize);
    if (!obytesFits(info, COMPRINFO_OPTIONS, 0))
        return orcDamaged(VRKBK_RC_DAMAGED, _vrkbkImageName(psession).ac,
                          "byte %llu: compression information of %u bytes",
                          static_cast<unsigned long long>(pobject->ullPosition), pobject->ulObjSize);
    uint32_t ulLength = get_be32(info, COMPRINFO_LENGTH);
    // Checked before the allocation, so the length that sizes the block is known to be covered by
    // the object.
    if (!obytesFits(info, COMPRINFO_OPTIONS, ulLength))
        return orcDamaged(VRKBK_RC_DAMAGED, _vrkbkImageName(psession).ac,
                          "byte %llu: compression options of %u bytes in %u",
                          static_cast<unsigned long long>(pobject->ullPosition), ulLength, pobject->ulObjSize);
    // The information of an earlier object or pass is replaced. If the allocation fails, the
    // pointer is null and not left on freed memory.
    std::free(pcompr->pInfo);
    // Structure and both copies of the options are one allocation, so a single free releases them
    // all. The lengths are added as size_t.
    pcompr->pInfo = static_cast<COMPR_DB2INFO*>(std::calloc(1, sizeof(COMPR_DB2INFO) + 2 * size_t(ulLength)));
    if (pcompr->pInfo == nullptr)
        return orcFail(VRKBK_RC_MEMORY, vrku430e);
    COMPR_DB2INFO* pInfo = pcompr->pInfo;
    obytes bmh(pbk->bmh.psqluvbmh_v7, VRKBK_MEDIA_HEADER_SIZE);
    auto* pOptions = reinterpret_cast<char*>(pInfo + 1);
    std::memcpy(pInfo->tag, COMPR_DB2INFO_TAG, sizeof pInfo->tag);
    pInfo->version = COMPR_DB2INFO_VERSION;
    pInfo->size = ulLength + 104;
    std::memcpy(pInfo->dbalias, bmh.data() + BMH_ALIAS, sizeof pInfo->dbalias);
    std::memcpy(pInfo->instance, bmh.data() + BMH_INSTANCE, sizeof pInfo->instance);
    pInfo->node = static_cast<int16_t>(get_be16(bmh, BMH_NODE));
    pInfo->catalogNode = static_cast<int16_t>(get_be16(bmh, BMH_CATALOG_NODE));
    std::memcpy(pInfo->timestamp, bmh.data() + BMH_TIMESTAMP, sizeof pInfo->timestamp);
    pInfo->bufferSize = get_be32(bmh, BMH_BUFFER_SIZE);
    pInfo->options = 0;
    pInfo->bkOptions = get_be32(info, COMPRINFO_BK_OPTIONS);
    pInfo->db2Version = get_be16(bmh, BMH_RELEASE);
    pInfo->platform = get_be32(bmh, BMH_PLATFORM);
    pInfo->comprOptionsByteOrder = 0;
    pInfo->comprOptionsSize = ulLength;
    pInfo->comprOptions = pOptions;
    pInfo->savedBlockSize = ulLength;
    // The second copy lies right behind the first: with 40 bytes of options, comprOptions covers
    // bytes 0 to 39 behind the structure and savedBlock bytes 40 to 79. A change to one does not
    // touch the other.
    pInfo->savedBlock = pOptions + ulLength;
    if (ulLength > 0) {
        std::memcpy(pOptions, info.data() + COMPRINFO_OPTIONS, ulLength);
        std::memcpy(pOptions + ulLength, info.data() + COMPRINFO_OPTIONS, ulLength);
    }
    return 0;
}

uint32_t _vrkbkValidateInit(pbk* pbk, int boFullPass)
{
    // The session template must exist before this is called. Its data pointer and current object
    // are used by the pass and cleared at its end.
    pbkSession* psession = pbk->pbkSessionTemplate;
    OASSERT(psession != nullptr);
    // Results of an earlier validation go first, so this can be repeated on one handle without
    // mixing old and new control blocks.
    _vrkbkFreeImageState(pbk);
    pbk->ulFlags &= ~VRKBK_F_SYSBOOT_LOADED;
    // The media header stays with the handle after validation and is allocated only once, however
    // many passes there are.
    if (pbk->bmh.psqluvbmh_v7 == nullptr) {
        pbk->bmh.psqluvbmh_v7 = static_cast<uint8_t*>(std::calloc(1, VRKBK_MEDIA_HEADER_SIZE));
        if (pbk->bmh.psqluvbmh_v7 == nullptr)
            return orcFail(VRKBK_RC_MEMORY, vrku430e);
    }
    // Zeroed throughout, so the cleanup below works wherever the pass stopped: pointers never set
    // are null and boOpen is 0.
    bkValidation val = {};
    val.pbkHandle = pbk;
    val.psession = psession;
    val.boFullPass = boFullPass;
    uint32_t ulRc = _bkValidatePass(&val);
    // The context belongs to the library and is ended by it, but only if an object was expanded
    // and a context started.
    if (val.pvDecompression != nullptr)
        pbk->compr.procTerm(val.pvDecompression);
    std::free(val.pWork);
    std::free(val.pGather);
    std::free(val.pBuffer);
    // These three led into the buffers just freed. They are cleared before the session is ended,
    // so that request no longer sees the old buffer.
    psession->pData->dataptr = nullptr;
    psession->pPosition = nullptr;
    psession->object = {};
    // After a good pass a failing end becomes the result. After a failed one the first failure is
    // kept, as it is the cause.
    if (val.boOpen) {
        if (ulRc == 0)
            ulRc = _bkEnd(&val, PBK_REQ_END_ABORT);
        // The session is given up after a failure already reported.
        else
            (void)_bkEnd(&val, PBK_REQ_END_ABORT);
    }
    OMSGS_TRACE("Validation %s pass: rc 0x%x, %d tablespaces, %d control blocks, boot page %s\n",
                boFullPass ? "full" : "first", ulRc, pbk->iNbTablespaces, pbk->chainePoolCb.iItemCount,
                val.boSysbootFound ? "found" : "missing");
    if (ulRc != 0 || val.boSysbootFound)
        return ulRc;
    // At most two passes: the second call has boFullPass set and cannot come here again. It starts
    // by releasing what the first has gathered.
    if (!boFullPass)
        return _vrkbkValidateInit(pbk, 1);
    const DB2_info* pinfo = psession->pInitInput->DB2_session;
    return orcFail(VRKBK_RC_NO_SYSBOOT, vrku476e, pinfo->db2instance, pinfo->nodeNum, "INIT",
                   static_cast<int>(VRKBK_RC_NO_SYSBOOT));
}
