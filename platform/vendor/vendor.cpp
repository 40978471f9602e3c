// Stand-in vendor storage library: serves the backup image files that the
// test-database builder writes, from the directory named by ZALVENDOR_DIR,
// as a storage product serves its objects. Image files are named
// <alias>.<type>.<instance>.NODEnnnn.CATNnnnn.<14-digit time>.<3-digit
// sequence>, sequences from 001. Without a timestamp the newest backup of
// the partition is served; a timestamp picks the newest whose time begins
// with it. Test hooks: ZALVENDOR_FAULTS and ZALVENDOR_CALLLOG (standin.h).
#pragma GCC visibility push(default)
#include "db2vend.h"
#pragma GCC visibility pop

#include "standin.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

namespace {

// One hook state serves all five entries: init, get and end ask it for an injected fault and log
// through it, while put and del only log.
standinHooks ghooks = STANDIN_HOOKS_INIT("ZALVENDOR_FAULTS", "ZALVENDOR_CALLLOG");

// Marks a control block that _init filled; get and end compare it before they use any other
// member.
constexpr uint32_t VEND_MAGIC = 0x56454E44;

// One read session, created by _init and deleted by sqluvend. Both pointers in Init_output lead
// into this one allocation, so the caller's Vendor_info lasts exactly as long as the control
// block.
struct vendSession
{
    uint32_t uMagic;
    // -1 only until open succeeds; a session whose open fails is deleted before the caller sees
    // it.
    int fd;
    Vendor_info info;
    // The bare file name without its directory, kept for the log lines.
    std::string strName;
};

// Writable arrays rather than literals, because the members of Vendor_info are plain char
// pointers.
char gacVendorId[] = "db2zal stand-in storage";
char gacVersion[] = "1";
char gacRelease[] = "0";
char gacLevel[] = "0";
char gacServer[] = "local";

// Puts the code into the caller's record, if there is one, and returns the same code, so that both
// ways of asking agree. A text longer than 29 characters would be cut to leave room for the NUL.
[[nodiscard]] int _result(Return_code* pRc, int iCode, const char* pzcText)
{
    if (pRc) {
        pRc->return_code = iCode;
        std::snprintf(pRc->description, sizeof(pRc->description), "%s", pzcText);
        pRc->reserve = nullptr;
    }
    return iCode;
}

bool _digits(std::string_view sv, size_t uLen)
{
    if (sv.size() != uLen)
        return false;
    for (char c : sv)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The fields of an image file name, or false when the name is not one.
struct vendName
{
    // Views into the parsed text. In _init that is the directory entry's name, which the next
    // readdir may overwrite, so whatever must outlast the round is copied into a string.
    std::string_view svAlias, svType, svInstance, svNode, svCatn, svTime, svSeq;
};

// Cuts the name at its first six dots. A.0.I.NODE0003.CATN0000.<time>.001 gives svNode 0003 and
// svSeq 001. The result may be half valid when false is returned, so it is used only after true.
bool _parseName(std::string_view sv, vendName* pname)
{
    std::string_view aParts[7];
    for (int i = 0; i < 7; i++) {
        // The seventh part takes all that is left: a surplus dot ends up in svSeq and fails the
        // digit check below.
        size_t uDot = i < 6 ? sv.find('.') : sv.size();
        if (uDot == std::string_view::npos)
            return false;
        aParts[i] = sv.substr(0, uDot);
        sv = i < 6 ? sv.substr(uDot + 1) : std::string_view();
    }
    // Also guarantees four characters in both parts, without which substr(4) below could throw.
    if (aParts[3].substr(0, 4) != "NODE" || aParts[4].substr(0, 4) != "CATN")
        return false;
    *pname = {aParts[0], aParts[1], aParts[2], aParts[3].substr(4), aParts[4].substr(4), aParts[5], aParts[6]};
    // The fixed width of the time matters beyond form: _init finds the newest backup by comparing
    // these digits as text.
    return !pname->svAlias.empty() && !pname->svInstance.empty() && _digits(pname->svType, 1) &&
           _digits(pname->svNode, 4) && _digits(pname->svCatn, 4) && _digits(pname->svTime, 14) &&
           _digits(pname->svSeq, 3);
}

// The whole text must be a number: empty text, "3x" and a value too big for int all give -1. A
// negative number comes back as itself, so callers test for less than zero.
int _number(std::string_view sv)
{
    int i = -1;
    auto [p, ec] = std::from_chars(sv.data(), sv.data() + sv.size(), i);
    return ec == std::errc() && p == sv.data() + sv.size() ? i : -1;
}

} // namespace

namespace {

// Checks the request, finds the newest matching backup in one pass over the directory, then opens
// the file of the wanted sequence. pOutput is written only on success. The strings may throw
// bad_alloc, which sqluvint catches.
int _init(Init_input* pInput, Init_output* pOutput, Return_code* pRc)
{
    standinFault fault;
    // Asked before the records are checked, so an injected result does not depend on valid input.
    if (standinFaultCheck(&ghooks, "sqluvint", &fault)) {
        standinLog(&ghooks, "sqluvint fault rc=%d", fault.iValue);
        return _result(pRc, fault.iValue, "injected");
    }
    if (pInput == nullptr || pOutput == nullptr || pInput->DB2_session == nullptr)
        return _result(pRc, SQLUV_INIT_FAILED, "no input records");
    const DB2_info* pinfo = pInput->DB2_session;
    if (pinfo->action == nullptr || std::strcmp(pinfo->action, "R") != 0)
        return _result(pRc, SQLUV_INV_ACTION, "only reads are served");
    if (!pinfo->alias || !pinfo->type || !pinfo->db2instance || !pinfo->sequence)
        return _result(pRc, SQLUV_INIT_FAILED, "incomplete DB2_info");
    int iSeq = _number(pinfo->sequence);
    // Files count from 001 while the caller counts from 0: 0 becomes "001" and 998 becomes "999",
    // the last that three digits can hold.
    if (iSeq < 0 || iSeq > 998)
        return _result(pRc, SQLUV_INIT_FAILED, "bad sequence");
    const char* pzcDir = std::getenv("ZALVENDOR_DIR");
    if (pzcDir == nullptr || *pzcDir == '\0')
        return _result(pRc, SQLUV_INIT_FAILED, "ZALVENDOR_DIR not set");
    // Every time starts with the empty text, so no timestamp means no restriction.
    std::string_view svTime = pinfo->timestamp ? pinfo->timestamp : "";
    char acNode[8];
    std::snprintf(acNode, sizeof(acNode), "%04d", pinfo->nodeNum);
    char acSeq[8];
    std::snprintf(acSeq, sizeof(acSeq), "%03d", iSeq + 1);

    // Held by an owner: the names below may run out of memory.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(pzcDir), closedir);
    DIR* pdir = dir.get();
    if (pdir == nullptr)
        return _result(pRc, SQLUV_NO_DEV_AVAIL, "directory not readable");
    // The newest matching backup; its files, and those of the sequence.
    std::string strTime, strFile;
    // iFiles counts the files of the newest backup so far and is reported as its number of
    // objects; iMatches counts those with the wanted sequence.
    int iFiles = 0, iMatches = 0;
    while (dirent* pent = readdir(pdir)) {
        vendName name;
        if (!_parseName(pent->d_name, &name) || name.svAlias != pinfo->alias || name.svType != pinfo->type ||
            name.svInstance != pinfo->db2instance || name.svNode != acNode || !name.svTime.starts_with(svTime))
            continue;
        // readdir promises no order, so a newer time restarts both counts. Two files of an older
        // backup followed by one of a newer leave iFiles at 1. The first match always enters here,
        // since strTime starts empty.
        if (name.svTime > strTime) {
            strTime = name.svTime;
            iFiles = iMatches = 0;
        }
        if (name.svTime != strTime)
            continue;
        iFiles++;
        // CATN is not compared, so two files differing only there both match; that ends as
        // SQLUV_OBJS_FOUND.
        if (name.svSeq == acSeq) {
            iMatches++;
            strFile = pent->d_name;
        }
    }
    dir.reset();
    standinLog(&ghooks, "sqluvint %s.%s.%s node=%d seq=%d time=%s -> %s (%d of %d)", pinfo->alias, pinfo->type,
               pinfo->db2instance, pinfo->nodeNum, iSeq, strTime.c_str(), strFile.c_str(), iMatches, iFiles);
    if (iMatches == 0)
        return _result(pRc, SQLUV_OBJ_NOT_FOUND, "no such image object");
    if (iMatches > 1)
        return _result(pRc, SQLUV_OBJS_FOUND, "several image objects");

    std::string strPath = std::string(pzcDir) + "/" + strFile;
    // nothrow covers the block itself; copying strFile can still throw, and sqluvint turns that
    // into the same result.
    vendSession* psess = new (std::nothrow) vendSession{VEND_MAGIC, -1, {}, strFile};
    if (psess == nullptr)
        return _result(pRc, SQLUV_INIT_FAILED, "out of memory");
    psess->fd = open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (psess->fd < 0) {
        delete psess;
        return _result(pRc, SQLUV_IO_ERROR, "image file not readable");
    }
    // Filled inside the session because its address is handed out next. The transaction limit is
    // the caller's own, returned unchanged.
    psess->info = {gacVendorId, gacVersion, gacRelease, gacLevel, gacServer, pinfo->max_bytes_per_txn, iFiles, nullptr};
    pOutput->vendor_session = &psess->info;
    pOutput->pVendorCB = psess;
    return _result(pRc, SQLUV_OK, "");
}

} // namespace

// A C interface: memory that runs out is a failed start, never an exception
// that crosses into the caller.
int sqluvint(Init_input* pInput, Init_output* pOutput, Return_code* pRc)
{
    try {
        return _init(pInput, pOutput, pRc);
    } catch (const std::bad_alloc&) {
        return _result(pRc, SQLUV_INIT_FAILED, "out of memory");
    }
}

// Reads until the buffer is full or the file ends, then derives the result from the count. With
// 4096-byte buffers a 10000-byte image gives MORE_DATA twice, ENDOFMEDIA with 1808 bytes, then
// ENDOFMEDIA_NO_DATA; one of 8192 bytes gives MORE_DATA twice and then ENDOFMEDIA_NO_DATA.
int sqluvget(void* pVendorCB, Data* pData, Return_code* pRc)
{
    vendSession* psess = static_cast<vendSession*>(pVendorCB);
    if (psess == nullptr || psess->uMagic != VEND_MAGIC)
        return _result(pRc, SQLUV_INV_DEV_HANDLE, "bad control block");
    if (pData == nullptr || pData->dataptr == nullptr)
        return _result(pRc, SQLUV_BUFF_SIZE, "no buffer");
    // Cleared first, so that a failed read reports no bytes even if earlier rounds delivered some.
    pData->actual_buff_size = 0;
    uint64_t ullWant = pData->buff_size;
    standinFault fault;
    bool boFault = standinFaultCheck(&ghooks, "sqluvget", &fault);
    // A fault may still deliver up to llBytes bytes along with its own code. Negative is handled
    // apart, because as an unsigned number it would be huge and limit nothing.
    if (boFault)
        ullWant = fault.llBytes < 0 ? 0 : std::min<uint64_t>(ullWant, fault.llBytes);
    uint64_t ullGot = 0;
    while (ullGot < ullWant) {
        // read may return less than asked before the end of the file; only 0 means the end, hence
        // the loop.
        ssize_t n = read(psess->fd, pData->dataptr + ullGot, ullWant - ullGot);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            standinLog(&ghooks, "sqluvget %s read failed: %s", psess->strName.c_str(), std::strerror(errno));
            return _result(pRc, SQLUV_IO_ERROR, "read failed");
        }
        if (n == 0)
            break;
        ullGot += n;
    }
    pData->actual_buff_size = static_cast<uint32_t>(ullGot);
    int iRc = ullGot == pData->buff_size ? SQLUV_MORE_DATA : ullGot > 0 ? SQLUV_ENDOFMEDIA : SQLUV_ENDOFMEDIA_NO_DATA;
    if (boFault)
        iRc = fault.iValue;
    standinLog(&ghooks, "sqluvget %s asked=%u got=%u rc=%d", psess->strName.c_str(), pData->buff_size,
               pData->actual_buff_size, iRc);
    return _result(pRc, iRc, boFault ? "injected" : "");
}

int sqluvput(void* pVendorCB, Data* pData, Return_code* pRc)
{
    standinLog(&ghooks, "sqluvput");
    return _result(pRc, SQLUV_INV_ACTION, "only reads are served");
}

int sqluvdel(Init_input* pInput, Init_output* pOutput, Return_code* pRc)
{
    standinLog(&ghooks, "sqluvdel");
    return _result(pRc, SQLUV_INV_ACTION, "only reads are served");
}

// Commit and abort do the same, as nothing was written. A later finding replaces an earlier one: a
// wrong action outranks a failed close, and an injected fault outranks both.
int sqluvend(int32_t action, void* pVendorCB, Init_output* pOutput, Return_code* pRc)
{
    vendSession* psess = static_cast<vendSession*>(pVendorCB);
    if (psess == nullptr || psess->uMagic != VEND_MAGIC)
        return _result(pRc, SQLUV_INV_DEV_HANDLE, "bad control block");
    // The session ends whatever the result: the caller never ends it twice.
    int iRc = close(psess->fd) == 0 ? SQLUV_OK : SQLUV_IO_ERROR;
    if (action != SQLUV_COMMIT && action != SQLUV_ABORT)
        iRc = SQLUV_INV_ACTION;
    standinFault fault;
    if (standinFaultCheck(&ghooks, "sqluvend", &fault))
        iRc = fault.iValue;
    // Logged before the delete, because strName belongs to the session.
    standinLog(&ghooks, "sqluvend %s action=%d rc=%d", psess->strName.c_str(), action, iRc);
    psess->uMagic = 0;
    delete psess;
    // Both pointers led into the session just deleted.
    if (pOutput) {
        pOutput->vendor_session = nullptr;
        pOutput->pVendorCB = nullptr;
    }
    return _result(pRc, iRc, iRc == SQLUV_OK ? "" : "end failed");
}
