// Validation of arbitrary image bytes, for the random-mutation test and the
// libFuzzer target: one handle whose storage source serves the bytes from
// memory, validated again for every input, with the messages of each run
// discarded. Any result is fine; what counts is that every input returns.
#pragma once

#include "image_source.h"
#include "vrkbk.h"
#include "vrkbk_int.h"

#include "ochar.h"
#include "omsgs.h"
#include "vrk3token.h"
#include "vrkatom.h"
#include "vrktask.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

class ImageFuzzHarness
{
public:
    // Images of the database pzcAlias: the reader refuses those of another.
    explicit ImageFuzzHarness(const char* pzcAlias = "BKDB")
    {
        tokenInitKeyword();
        ptask = vrktaskCreateNamed(gapnameTotalToken[TOKEN_BACKUP]);
        _text(TOKEN_DATABASE, pzcAlias);
        _text(TOKEN_INSTANCE_NAME, "db2inst1");
        pbk = static_cast<struct pbk*>(std::calloc(1, sizeof(struct pbk)));
        ochaineInit(&pbk->chainePoolCb, sizeof(POOL_CB), nullptr, nullptr);
        uint32_t ulRc = 0;
        pbk->pbkSessionTemplate = _vrkbkSessionCreateTemplate(pbk, 0, ptask, &ulRc);
        source.bind(&pbk->pbkDll);
        omsgsRestaureDefered(nullptr);
        iDefered = omsgsSetDefered(1);
    }
    ~ImageFuzzHarness()
    {
        omsgsRestaureDefered(nullptr);
        omsgsSetDefered(iDefered);
        vrkbkDestroyExtended(pbk);
        vrktaskDestroy(ptask);
    }
    ImageFuzzHarness(const ImageFuzzHarness&) = delete;
    ImageFuzzHarness& operator=(const ImageFuzzHarness&) = delete;

    // Validates the image objects (first pass with the boot page needed when
    // boCatalog is set); the result.
    uint32_t run(std::vector<std::string>& objects, bool boCatalog)
    {
        source.objects.swap(objects);
        source.log.clear();
        source.counts.clear();
        pbk->ulFlags = boCatalog ? VRKBK_F_NEED_SYSBOOT : 0;
        uint32_t ulRc = _vrkbkValidateInit(pbk, boCatalog ? 0 : 1);
        source.objects.swap(objects);
        strMessages.clear();
        for (uint32_t ul = 0; gpstackMessage != nullptr && ul < ostackGetCount(gpstackMessage); ul++)
            strMessages += static_cast<const char*>(ostackGetAt(gpstackMessage, ul));
        omsgsRestaureDefered(nullptr);
        return ulRc;
    }

    // Whether the media header at the start of the bytes names buffers that
    // are cheap to allocate. A buffer of hundreds of megabytes is allowed,
    // but the sanitizers poison and clear its shadow on every run: such runs
    // would take most of the time and test nothing more than the range check.
    static bool affordable(const uint8_t* pData, size_t ulSize)
    {
        for (size_t ulAt : {BMH_BUFFER_SIZE, BMH_BUFFER_SIZE_V8, BMH_BUFFER_SIZE_OLD}) {
            if (ulAt + 4 > ulSize)
                continue;
            uint32_t ul = uint32_t(pData[ulAt]) << 24 | uint32_t(pData[ulAt + 1]) << 16 |
                          uint32_t(pData[ulAt + 2]) << 8 | pData[ulAt + 3];
            if (ul > kAffordableBuffer && ul <= VRKBK_BUFFER_SIZE_MAX)
                return false;
        }
        return true;
    }
    static constexpr uint32_t kAffordableBuffer = 0x100000;

    // The messages of the last run.
    std::string strMessages;

    // Whether a result is one that validation gives.
    static bool known(uint32_t ulRc)
    {
        return ulRc == 0 || ulRc == VRKBK_RC_DAMAGED || ulRc == VRKBK_RC_NO_SYSBOOT || ulRc == VRKBK_RC_BAD_REQUEST ||
               ulRc == VRKBK_RC_MEMORY || ulRc == VRKBK_RC_COMPR_OPEN || ulRc == VRKBK_RC_OTHER_BACKUP ||
               (ulRc & 0xFFFFF000) == VRKBK_RC_STORAGE;
    }

private:
    void _text(int iToken, const char* pzc)
    {
        ochar* pchar = ocharCreateFromFixed(pzc, static_cast<int>(std::strlen(pzc)), OCHAR_CCSID_850);
        EXPECT_EQ(vrktaskAddAtom(ptask, vrkatomCreateChar(gapnameTotalToken[iToken], pchar, nullptr, nullptr)), 0);
    }

    vrktask* ptask = nullptr;
    struct pbk* pbk = nullptr;
    ImageSource source;
    int iDefered = 0;
};
