// Built-in reader of image files: every init lists the directories again, so
// nothing is carried from one image object to the next; the chosen file's
// descriptor lives in the session's own control block.
#include "vrkbkdll.h"
#include "vrkbk_int.h"

#include "oassert.h"
#include "ochar.h"
#include "ofail.h"
#include "olist.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "vrk3tools.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

OMSGS_MODULE("$BCK", "$BCKD");

namespace {

// The fixed tail of a file name: "NODE", 4 digits, ".", "CATN", 4 digits, ".",
// 14 digits, ".", 3 digits; positions counted back from the end of the name.
constexpr size_t DSK_TAIL = 36;
constexpr size_t DSK_NODE_FROM_END = 32;
constexpr size_t DSK_CATN_FROM_END = 23;
constexpr size_t DSK_TIME_FROM_END = 18;
constexpr size_t DSK_TIME_LEN = 14;
constexpr size_t DSK_SEQ_LEN = 3;

// Points of the results, for the description of the return-code record.
enum : int
{
    DSK_AT_NONE = 1,
    DSK_AT_SEQUENCE = 2,
    DSK_AT_OPEN = 3,
    DSK_AT_GET = 4,
    DSK_AT_END = 5
};

struct dskFile
{
    std::string strDir; // ending in "/"
    int32_t iSequence;
    std::string strName;
};

[[nodiscard]] int _dskResult(Return_code* pRc, int iPoint, int iCode)
{
    if (pRc != nullptr) {
        pRc->return_code = iCode;
        std::snprintf(pRc->description, sizeof pRc->description, "%d %d", iPoint, iCode);
        pRc->reserve = nullptr;
    }
    return iCode;
}

std::string _dskText(const ochar* pchar)
{
    if (pchar == nullptr || pchar->data.pcBuffer == nullptr)
        return std::string();
    return std::string(ocharGetBuffer(pchar), static_cast<size_t>(pchar->iSizeUsed));
}

bool _dskDigits(std::string_view sv)
{
    return !sv.empty() && std::all_of(sv.begin(), sv.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The 4 characters after the first occurrence of the word, or empty.
std::string_view _dskAfter(std::string_view svName, std::string_view svWord)
{
    size_t ul = svName.find(svWord);
    if (ul == std::string_view::npos || svName.size() - ul - svWord.size() < 4)
        return std::string_view();
    return svName.substr(ul + svWord.size(), 4);
}

// Lists one directory and adds the files of the wanted backup of the
// partition: the newest one, or those whose timestamp begins with the asked
// one. 0, or VRKBK_RC_DSK_DIRECTORY after VRKU347E.
[[nodiscard]] uint32_t _vrkbkdllDskFindCandidat(const std::string& strDirectory, const DB2_info* pinfo, bool boCatalog,
                                                std::vector<dskFile>* pvFiles)
{
    std::string strBase = std::string(pinfo->alias) + "." + pinfo->type + "." + pinfo->db2instance;
    if (!boCatalog) {
        char acNode[24];
        std::snprintf(acNode, sizeof acNode, ".NODE%04d.CATN", pinfo->nodeNum);
        strBase += acNode;
    }
    std::string_view svTime = pinfo->timestamp != nullptr ? pinfo->timestamp : "";
    std::string strWork = strDirectory + "/";

    // Closed however the listing ends, std::bad_alloc included.
    std::unique_ptr<DIR, int (*)(DIR*)> pdirOwner(opendir(strDirectory.c_str()), closedir);
    DIR* pdir = pdirOwner.get();
    if (pdir == nullptr)
        return orcFail(VRKBK_RC_DSK_DIRECTORY, vrku347e, "opendir", strDirectory.c_str(), toolsGetError(-1));
    std::vector<std::string> vNames;
    while (dirent* pent = readdir(pdir)) {
        std::string_view svName = pent->d_name;
        if (svName.find(strBase) == std::string_view::npos || svName.find("NODE") == std::string_view::npos)
            continue;
        if (boCatalog) {
            // The image of the catalog partition itself.
            std::string_view svNode = _dskAfter(svName, "NODE");
            if (svNode.empty() || svNode != _dskAfter(svName, "CATN"))
                continue;
        }
        vNames.emplace_back(svName);
    }
    pdirOwner.reset();
    // Newest timestamp first, and within one backup the highest sequence.
    std::sort(vNames.begin(), vNames.end(), std::greater<std::string>());

    bool boCompleted = false;
    for (const std::string& strName : vNames) {
        if (strName.compare(0, strBase.size(), strBase) != 0 || strName.size() < DSK_TAIL)
            continue;
        size_t ulEnd = strName.size();
        if (!boCompleted) {
            std::string_view svNameTime(strName.data() + ulEnd - DSK_TIME_FROM_END, DSK_TIME_LEN);
            if (!svTime.empty() && !svNameTime.starts_with(svTime))
                continue;
            if (boCatalog)
                strBase += ".NODE" + strName.substr(ulEnd - DSK_NODE_FROM_END, 4) + ".CATN";
            strBase += strName.substr(ulEnd - DSK_CATN_FROM_END, 4);
            strBase += ".";
            strBase += svTime.empty() ? std::string(svNameTime) : std::string(svTime);
            boCompleted = true;
            if (strName.compare(0, strBase.size(), strBase) != 0)
                continue;
        }
        std::string_view svSeq(strName.data() + ulEnd - DSK_SEQ_LEN, DSK_SEQ_LEN);
        int32_t iSequence = 0;
        if (!_dskDigits(svSeq))
            continue;
        std::from_chars(svSeq.data(), svSeq.data() + svSeq.size(), iSequence);
        OMSGS_TRACE("Image file %s%s, sequence %d\n", strWork.c_str(), strName.c_str(), iSequence);
        pvFiles->push_back({strWork, iSequence, strName});
    }
    return 0;
}

} // namespace

void vrkbkdllDskLoad(pbkDllTable* pdll)
{
    *pdll = {};
    pdll->procInit = vrkbkdllDskSqluvint;
    pdll->procGet = vrkbkdllDskSqluvget;
    pdll->procEnd = vrkbkdllDskSqluvend;
}

namespace {

int _vrkbkdllDskInit(Init_input* pInput, Init_output* pOutput, Return_code* pRc)
{
    OASSERT(pInput != nullptr && pInput->DB2_session != nullptr && pOutput != nullptr);
    auto* pinit = static_cast<pbkInitInput*>(pInput->reserve);
    OASSERT(pinit != nullptr && pinit->plistBkDirs != nullptr);
    OASSERT(pOutput->vendor_session != nullptr && pOutput->pVendorCB != nullptr);
    const DB2_info* pinfo = pInput->DB2_session;

    std::vector<dskFile> vFiles;
    for (auto* pitem = static_cast<olistRefItem*>(pinit->plistBkDirs->pitemTop); pitem != nullptr;
         pitem = pitem->next) {
        std::string strDirectory = _dskText(static_cast<const ochar*>(pitem->pRef));
        if (_vrkbkdllDskFindCandidat(strDirectory, pinfo, pinit->boCatalog != 0, &vFiles) != 0)
            return _dskResult(pRc, DSK_AT_NONE, VRKBKDLL_NOT_FOUND);
    }
    if (vFiles.empty())
        return _dskResult(pRc, DSK_AT_NONE, VRKBKDLL_NOT_FOUND);

    int32_t iWanted = -1;
    std::string_view svSeq = pinfo->sequence != nullptr ? pinfo->sequence : "";
    if (!_dskDigits(svSeq) ||
        std::from_chars(svSeq.data(), svSeq.data() + svSeq.size(), iWanted).ptr != svSeq.data() + svSeq.size())
        return _dskResult(pRc, DSK_AT_SEQUENCE, VRKBKDLL_NOT_FOUND);
    iWanted++;
    const dskFile* pfile = nullptr;
    int iMatches = 0;
    for (const dskFile& file : vFiles) {
        if (file.iSequence != iWanted)
            continue;
        if (iMatches++ == 0)
            pfile = &file;
    }
    if (iMatches == 0)
        return _dskResult(pRc, DSK_AT_SEQUENCE, VRKBKDLL_NOT_FOUND);
    if (iMatches > 1)
        return _dskResult(pRc, DSK_AT_SEQUENCE, VRKBKDLL_SEVERAL);

    auto* pdsk = static_cast<pbkDskFile*>(pOutput->pVendorCB);
    pdsk->fd = -1;
    std::string strPath = pfile->strDir + pfile->strName;
    if (strPath.size() >= sizeof pdsk->acPath)
        return orcFail(_dskResult(pRc, DSK_AT_OPEN, VRKBKDLL_IO_ERROR), vrku347e, "open", strPath.c_str(),
                       toolsGetError(ENAMETOOLONG));
    uint32_t ulRc = 0;
    int fd = toolsOpenFile(strPath.c_str(), &ulRc, 1, 0);
    if (fd < 0)
        return _dskResult(pRc, DSK_AT_OPEN, VRKBKDLL_IO_ERROR);
    std::memcpy(pdsk->acPath, strPath.c_str(), strPath.size() + 1);
    pdsk->fd = fd;
    pdsk->iSequence = pfile->iSequence;
    pOutput->vendor_session->num_objects_in_backup = static_cast<int32_t>(vFiles.size());
    OMSGS_TRACE("Opened %s, %zu image objects\n", pdsk->acPath, vFiles.size());
    return VRKBKDLL_OK;
}

} // namespace

int vrkbkdllDskSqluvint(const pbkDllTable*, Init_input* pInput, Init_output* pOutput, Return_code* pRc)
{
    // The search names files in standard strings: memory running out fails
    // the session's start as a vendor library's failure would, said first.
    try {
        return _vrkbkdllDskInit(pInput, pOutput, pRc);
    } catch (const std::bad_alloc&) {
        (void)orcNoMemory(VRKBK_RC_MEMORY, "SEARCHING THE IMAGE FILES"); // the session reports the vendor code
        return _dskResult(pRc, DSK_AT_NONE, VRKBKDLL_IO_ERROR);
    }
}

namespace {

// Whether a name ends in the fixed tail of an image file.
bool _dskIsImageName(std::string_view svName)
{
    size_t ulEnd = svName.size();
    return ulEnd >= DSK_TAIL && svName.compare(ulEnd - DSK_TAIL, 4, "NODE") == 0 &&
           svName.compare(ulEnd - DSK_CATN_FROM_END - 4, 4, "CATN") == 0 &&
           _dskDigits(svName.substr(ulEnd - DSK_TIME_FROM_END, DSK_TIME_LEN)) &&
           _dskDigits(svName.substr(ulEnd - DSK_SEQ_LEN));
}

void _dskExplain(const Init_input* pInput, int iCode)
{
    const DB2_info* pinfo = pInput->DB2_session;
    const auto* pinit = static_cast<const pbkInitInput*>(pInput->reserve);
    if (pinfo == nullptr || pinit == nullptr || pinit->plistBkDirs == nullptr)
        return;
    std::string_view svSeq = pinfo->sequence != nullptr ? pinfo->sequence : "";
    int32_t iWanted = 0;
    if (!_dskDigits(svSeq) ||
        std::from_chars(svSeq.data(), svSeq.data() + svSeq.size(), iWanted).ptr != svSeq.data() + svSeq.size())
        return;
    char acTail[48];
    std::string strTime = pinfo->timestamp != nullptr && *pinfo->timestamp != '\0' ? pinfo->timestamp : "";
    if (strTime.size() < DSK_TIME_LEN)
        strTime += "*";
    std::string strSought = std::string(pinfo->alias) + "." + pinfo->type + "." + pinfo->db2instance;
    if (pinit->boCatalog != 0)
        std::snprintf(acTail, sizeof acTail, ".NODE*.CATN*.%s.%03d", strTime.c_str(), iWanted + 1);
    else
        std::snprintf(acTail, sizeof acTail, ".NODE%04d.CATN*.%s.%03d", pinfo->nodeNum, strTime.c_str(), iWanted + 1);
    strSought += acTail;

    std::string strDirs;
    std::vector<std::string> vImages;
    for (auto* pitem = static_cast<olistRefItem*>(pinit->plistBkDirs->pitemTop); pitem != nullptr;
         pitem = pitem->next) {
        std::string strDirectory = _dskText(static_cast<const ochar*>(pitem->pRef));
        strDirs += (strDirs.empty() ? "\"" : ", \"") + strDirectory + "\"";
        std::unique_ptr<DIR, int (*)(DIR*)> pdir(opendir(strDirectory.c_str()), closedir);
        // A directory that cannot be listed was named when the search met it.
        if (pdir == nullptr)
            return;
        while (dirent* pent = readdir(pdir.get()))
            if (_dskIsImageName(pent->d_name))
                vImages.push_back(strDirectory + "/" + pent->d_name);
    }
    std::sort(vImages.begin(), vImages.end());
    std::string strFound;
    if (iCode == VRKBKDLL_SEVERAL) {
        // The files that the search took for the sequence, in every directory.
        std::vector<dskFile> vFiles;
        for (auto* pitem = static_cast<olistRefItem*>(pinit->plistBkDirs->pitemTop); pitem != nullptr;
             pitem = pitem->next)
            if (_vrkbkdllDskFindCandidat(_dskText(static_cast<const ochar*>(pitem->pRef)), pinfo, pinit->boCatalog != 0,
                                         &vFiles) != 0)
                return;
        for (const dskFile& file : vFiles)
            if (file.iSequence == iWanted + 1)
                strFound += (strFound.empty() ? "" : ", ") + file.strDir + file.strName;
        strFound = "MORE THAN ONE FILE HAS THAT NAME (" + strFound +
                   "): KEEP ONE OF THEM, OR GIVE TAKEN AT THE WHOLE TIME OF ONE";
    } else if (vImages.empty()) {
        strFound = "NO FILE THERE HAS THAT NAME, AND NONE IS AN IMAGE FILE";
    } else {
        strFound = "NO FILE THERE HAS THAT NAME; THE IMAGE FILES THERE ARE ";
        constexpr size_t kShown = 4;
        for (size_t ul = 0; ul < vImages.size() && ul < kShown; ul++)
            strFound += (ul != 0 ? ", " : "") + vImages[ul];
        if (vImages.size() > kShown)
            strFound += " AND " + std::to_string(vImages.size() - kShown) + " MORE";
    }
    omsgsFMTEDO(vrku506i, strSought.c_str(), strDirs.c_str(), strFound.c_str());
}

} // namespace

void vrkbkdllDskExplain(const Init_input* pInput, int iCode)
{
    // Only words after a failure already told: memory running out leaves them out.
    try {
        _dskExplain(pInput, iCode);
    } catch (const std::bad_alloc&) {
    }
}

int vrkbkdllDskSqluvget(void* pVendorCB, Data* pData, Return_code* pRc)
{
    auto* pdsk = static_cast<pbkDskFile*>(pVendorCB);
    pData->actual_buff_size = 0;
    if (pdsk == nullptr || pdsk->fd < 0)
        return _dskResult(pRc, DSK_AT_GET, VRKBKDLL_IO_ERROR);
    // A buffer is filled whole but at the end of the file: the image's objects
    // are parsed by buffer, and a read cut short by a signal or the file
    // system is no end.
    size_t ulDone = 0;
    while (ulDone < pData->buff_size) {
        ssize_t lRead = read(pdsk->fd, pData->dataptr + ulDone, pData->buff_size - ulDone);
        if (lRead < 0 && errno == EINTR)
            continue;
        if (lRead < 0) {
            // The session's message gives the code only: this one names the file.
            int iErr = errno;
            return orcFail(_dskResult(pRc, DSK_AT_GET, VRKBKDLL_IO_ERROR), vrku347e, "read", pdsk->acPath,
                           toolsGetError(iErr));
        }
        if (lRead == 0)
            break;
        ulDone += static_cast<size_t>(lRead);
    }
    pData->actual_buff_size = static_cast<uint32_t>(ulDone);
    return _dskResult(pRc, DSK_AT_GET, ulDone > 0 ? VRKBKDLL_MORE_DATA : VRKBKDLL_END_OF_MEDIA);
}

int vrkbkdllDskSqluvend(int32_t, void* pVendorCB, Init_output*, Return_code* pRc)
{
    auto* pdsk = static_cast<pbkDskFile*>(pVendorCB);
    if (pdsk == nullptr)
        return _dskResult(pRc, DSK_AT_END, VRKBKDLL_IO_ERROR);
    int iRc = close(pdsk->fd);
    int iErr = errno;
    pdsk->fd = -1;
    if (iRc != 0)
        return orcFail(_dskResult(pRc, DSK_AT_END, VRKBKDLL_IO_ERROR), vrku347e, "close", pdsk->acPath,
                       toolsGetError(iErr));
    return _dskResult(pRc, DSK_AT_END, VRKBKDLL_OK);
}
