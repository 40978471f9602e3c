// A storage source in memory for the backup reader: image objects held as
// byte strings, served through the three storage entries of a handle's
// table as a storage library would serve them, with a log of the calls and
// results that a test may force. Also a writer of small images: media
// header, buffers and objects, big-endian, laid out as the reader expects.
#pragma once

#include "vrkbk.h"
#include "vrkbk_int.h"
#include "vrkts.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

// ---------------------------------------------------------------------------
// The source. One per process at a time: the storage entries reach it
// through a global, as a library reaches its own state.

struct ImageSource
{
    std::vector<std::string> objects; // image objects by sequence, from 0
    std::vector<std::string> log;     // "INIT 0", "GET 0 4096 21", "END 0 1"
    // Results forced on the n-th call of an entry ("GET" 3 -> 15), counted
    // from 1 over the whole source; the bytes it then delivers in cutTo.
    std::map<std::pair<std::string, int>, int> forced;
    std::map<std::pair<std::string, int>, uint32_t> cutTo;
    std::map<std::string, int> counts;
    Vendor_info vendor{};

    struct Cursor
    {
        int32_t iSequence = -1;
        size_t ulPos = 0;
    };
    Cursor cursors[8]; // one per session control block handed out
    int iNextCursor = 0;

    static ImageSource*& current()
    {
        static ImageSource* psource = nullptr;
        return psource;
    }

    int force(const char* pzcCall, int* piRc)
    {
        int n = ++counts[pzcCall];
        auto it = forced.find({pzcCall, n});
        if (it == forced.end())
            return 0;
        *piRc = it->second;
        return n;
    }

    static int init(const pbkDllTable*, Init_input* pin, Init_output* pout, Return_code* prc)
    {
        ImageSource* psource = current();
        int iSequence = std::atoi(pin->DB2_session->sequence);
        psource->log.push_back("INIT " + std::to_string(iSequence));
        int iRc = 0;
        if (psource->force("INIT", &iRc))
            return iRc;
        if (iSequence < 0 || iSequence >= static_cast<int>(psource->objects.size()))
            return SQLUV_OBJ_NOT_FOUND;
        Cursor* pcursor = &psource->cursors[psource->iNextCursor++ % 8];
        pcursor->iSequence = iSequence;
        pcursor->ulPos = 0;
        psource->vendor.num_objects_in_backup = static_cast<int32_t>(psource->objects.size());
        pout->vendor_session = &psource->vendor;
        pout->pVendorCB = pcursor;
        if (prc != nullptr)
            prc->return_code = 0;
        return SQLUV_OK;
    }

    static int get(void* pcb, Data* pdata, Return_code*)
    {
        ImageSource* psource = current();
        auto* pcursor = static_cast<Cursor*>(pcb);
        const std::string& object = psource->objects[static_cast<size_t>(pcursor->iSequence)];
        size_t ulLeft = object.size() - std::min(object.size(), pcursor->ulPos);
        size_t ulGive = std::min<size_t>(ulLeft, pdata->buff_size);
        int iRc = ulGive == pdata->buff_size ? SQLUV_MORE_DATA
                  : ulGive > 0               ? SQLUV_ENDOFMEDIA
                                             : SQLUV_ENDOFMEDIA_NO_DATA;
        int n = psource->force("GET", &iRc);
        if (n != 0) {
            auto it = psource->cutTo.find({"GET", n});
            if (it != psource->cutTo.end())
                ulGive = std::min<size_t>(ulGive, it->second);
        }
        std::memcpy(pdata->dataptr, object.data() + std::min(object.size(), pcursor->ulPos), ulGive);
        pcursor->ulPos += ulGive;
        pdata->actual_buff_size = static_cast<uint32_t>(ulGive);
        psource->log.push_back("GET " + std::to_string(pcursor->iSequence) + " " + std::to_string(pdata->buff_size) +
                               " " + std::to_string(iRc));
        return iRc;
    }

    static int end(int32_t iAction, void* pcb, Init_output*, Return_code*)
    {
        ImageSource* psource = current();
        auto* pcursor = static_cast<Cursor*>(pcb);
        psource->log.push_back("END " + std::to_string(pcursor->iSequence) + " " + std::to_string(iAction));
        int iRc = 0;
        psource->force("END", &iRc);
        return iRc;
    }

    // Binds the source to a handle's table.
    void bind(pbkDllTable* pdll)
    {
        current() = this;
        *pdll = {};
        pdll->procInit = init;
        pdll->procGet = get;
        pdll->procEnd = end;
    }

    // How many calls of the log begin with the text.
    int countLog(const std::string& strStart) const
    {
        return static_cast<int>(
            std::count_if(log.begin(), log.end(), [&](const std::string& s) { return s.rfind(strStart, 0) == 0; }));
    }
};

// ---------------------------------------------------------------------------
// A writer of image objects.

inline void imagePut16(std::string& s, size_t ulAt, uint16_t us)
{
    s[ulAt] = static_cast<char>(us >> 8);
    s[ulAt + 1] = static_cast<char>(us);
}

inline void imagePut32(std::string& s, size_t ulAt, uint32_t ul)
{
    for (int i = 0; i < 4; i++)
        s[ulAt + i] = static_cast<char>(ul >> (24 - 8 * i));
}

struct ImageObject
{
    ImageObject(uint8_t ucTypeIn, std::string dataIn, uint16_t usTokenIn = 0, int32_t iTbspaceIdIn = 0,
                std::string nameIn = "")
        : ucType(ucTypeIn), data(std::move(dataIn)), usToken(usTokenIn), iTbspaceId(iTbspaceIdIn),
          name(std::move(nameIn))
    {}
    uint8_t ucType;
    std::string data;
    uint16_t usToken;
    int32_t iTbspaceId;
    std::string name;
    uint16_t usFlags = 0;
    uint32_t ulExpanded = 0xFFFFFFFF; // the data's size unless given
    uint32_t ulObjSize = 0xFFFFFFFF;  // likewise
};

// One image object: a media header, then buffers of objects, each buffer
// padded with zeros.
struct ImageWriter
{
    uint32_t ulBuffer;
    std::string image;
    std::string buffer;

    explicit ImageWriter(uint32_t ulBufferSize, uint16_t usRelease = 0x0A00, bool boLegacySize = false,
                         const char* pzcCodeset = "UTF-8")
        : ulBuffer(ulBufferSize)
    {
        image.assign(VRKBK_MEDIA_HEADER_SIZE, '\0');
        image.replace(BMH_ALIAS, 4, "BKDB");
        image.replace(BMH_TIMESTAMP, 14, "20051128134530");
        image.replace(BMH_INSTANCE, 8, "db2inst1");
        imagePut16(image, BMH_RELEASE, usRelease);
        image.replace(BMH_CODESET, std::strlen(pzcCodeset), pzcCodeset);
        size_t ulSizeAt = !boLegacySize        ? BMH_BUFFER_SIZE
                          : usRelease > 0x0900 ? BMH_BUFFER_SIZE_V8
                                               : BMH_BUFFER_SIZE_OLD;
        imagePut32(image, ulSizeAt, ulBufferSize);
        imagePut32(image, BMH_SESSIONS, 1);
        imagePut32(image, BMH_PLATFORM, 30);
    }

    void flush()
    {
        if (buffer.empty())
            return;
        buffer.resize(ulBuffer, '\0');
        image += buffer;
        buffer.clear();
    }

    // Appends an object, starting a new buffer when it does not fit.
    ImageWriter& put(const ImageObject& object)
    {
        if (buffer.size() + VRKBK_OBJ_HEADER_SIZE + object.data.size() > ulBuffer)
            flush();
        std::string header(VRKBK_OBJ_HEADER_SIZE, '\0');
        header.replace(0, OBJ_EYECATCHER_LEN, OBJ_EYECATCHER);
        imagePut32(header, OBJ_OBJSIZE,
                   object.ulObjSize != 0xFFFFFFFF ? object.ulObjSize : static_cast<uint32_t>(object.data.size()));
        imagePut16(header, OBJ_TOKEN, object.usToken);
        header[OBJ_TYPE] = static_cast<char>(object.ucType);
        header.replace(OBJ_NAME, object.name.size(), object.name);
        imagePut16(header, OBJ_FLAGS, object.usFlags);
        imagePut32(header, OBJ_TBSPACE_ID, static_cast<uint32_t>(object.iTbspaceId));
        imagePut32(header, OBJ_EXPANDED_SIZE,
                   object.ulExpanded != 0xFFFFFFFF ? object.ulExpanded : static_cast<uint32_t>(object.data.size()));
        buffer += header + object.data;
        return *this;
    }

    std::string done()
    {
        flush();
        return image;
    }
};

// Data of the usual objects.
struct ImageTbspace
{
    std::string name;
    int16_t sId;
    int32_t iType;
};

inline std::string imageListOfTablespaces(const std::vector<ImageTbspace>& spaces, size_t ulEntry = LOT_ENTRY_V8)
{
    std::string s;
    for (const ImageTbspace& ts : spaces) {
        std::string e(ulEntry, '\0');
        e.replace(0, ts.name.size(), ts.name);
        imagePut16(e, LOT_ID, static_cast<uint16_t>(ts.sId));
        imagePut32(e, LOT_TYPE, static_cast<uint32_t>(ts.iType));
        s += e;
    }
    return s;
}

// A control record with one container of each name given.
inline std::string imageControlRecord(int16_t sId, const std::vector<std::string>& containers = {"cont0"},
                                      uint32_t ulPageSize = 4096, uint32_t ulExtentSize = 2, uint32_t ulFlags = 0)
{
    std::string r(VRKBK_CONTROL_RECORD_SIZE, '\0');
    imagePut16(r, SPCS_ID, static_cast<uint16_t>(sId));
    imagePut32(r, SPCS_FLAGS, ulFlags);
    imagePut32(r, SPCS_EXTENT_SIZE, ulExtentSize);
    imagePut32(r, SPCS_PAGE_SIZE, ulPageSize);
    std::string list;
    for (const std::string& name : containers) {
        std::string c(CONT_NAME, '\0');
        imagePut32(c, CONT_TYPE, 0);
        imagePut32(c, CONT_PAGES, 100);
        imagePut32(c, CONT_USABLE, 90);
        list += c + name + '\0';
    }
    r.replace(SPCS_CONTAINERS, list.size(), list);
    imagePut32(r, SPCS_NB_CONT, static_cast<uint32_t>(containers.size()));
    imagePut32(r, SPCS_CONT_LIST_SIZE, static_cast<uint32_t>(list.size()));
    return r;
}

// A page of the catalog tablespace whose slot 4 holds the boot record with
// the file ids: index k (2, 3, 27, 5, 6, 264, 266) holds ids[k].
inline std::string imageBootPage(const std::map<int, int16_t>& ids, uint32_t ulPageSize = 4096)
{
    std::string page(ulPageSize, '\0');
    const size_t ulH = 48;
    imagePut16(page, 0, ulH);
    page[8] = 4;
    imagePut16(page, ulH, 5); // slots 0 to 4
    size_t ulDir = ulH + VRKTS_DPH_SLOTS;
    for (int i = 0; i < 4; i++)
        imagePut16(page, ulDir + 2 * i, 0xFFFF);
    // The record: header of 8 bytes, the fixed part from 8 beginning with the
    // u16 8, the id of index k at 8 + 4k.
    int iMax = 0;
    for (auto [k, id] : ids)
        iMax = std::max(iMax, k);
    size_t ulLen = 8 + 4 * static_cast<size_t>(iMax) + 8;
    std::string rec(ulLen, '\0');
    rec[0] = 0;
    imagePut16(rec, 2, static_cast<uint16_t>(ulLen));
    rec[4] = 1;
    imagePut16(rec, 8, 8);
    for (auto [k, id] : ids)
        imagePut16(rec, 8 + 4 * static_cast<size_t>(k), static_cast<uint16_t>(id));
    size_t ulRecordAt = ulPageSize - ulLen;
    page.replace(ulRecordAt, ulLen, rec);
    imagePut16(page, ulDir + 8, static_cast<uint16_t>(ulRecordAt - ulDir));
    return page;
}
