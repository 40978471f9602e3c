// Conversion of strings between code pages: the 37/850 translation table where
// it applies, the code-page service otherwise. The single-character cache is
// process-wide and guarded, so that converting a pad character is safe from
// any thread.
#include "ochar.h"
#include "ochar_int.h"
#include "ocnvft.h"
#include "odict.h"

#include <mutex>

// The converted pad characters, made on first use and guarded by its lock.
struct _charLetterCache
{
    std::mutex mutex;
    odict* pdict = nullptr;
};
static _charLetterCache gletterCache;

// A cached character: bit 0x10000 tells a converted 0 from an absent key; the
// conversion's code sits above the low 32 bits, so a failure is reported again
// on every later call.
static constexpr uintptr_t CHAR_LETTER_PRESENT = 0x10000;

int ocharConvert(ochar* pochar, unsigned short usCCSID)
{
    if (pochar->usCCSID == usCCSID || pochar->iSizeUsed <= 0) {
        pochar->usCCSID = usCCSID;
        _charSetFlag(pochar);
        return 0;
    }
    ochar* pocharClone = ocharClone(pochar);
    if (pocharClone == nullptr)
        return OCHAR_RC_NO_MEMORY;
    pochar->usCCSID = usCCSID;
    _charSetFlag(pochar);
    ocharClean(pochar);

    int iRc = ocharTranslate(pocharClone, pochar);
    if (iRc != 0)
        iRc = ocnvftConvert(nullptr, pocharClone, pochar, 0);
    if (iRc != 0) {
        ocharDelete(pochar);
        int iRcCopy = ocharInitCopy(pochar, pocharClone);
        if (iRcCopy != 0)
            iRc = iRcCopy;
    }
    ocharDestroy(pocharClone);
    return iRc;
}

unsigned short ocharConvertChar(unsigned char c, unsigned short usCCSID, int* piRc)
{
    if (usCCSID == OCHAR_CCSID_850 || usCCSID == 0 || usCCSID == OCHAR_CCSID_BIT_DATA)
        return c;
    const uintptr_t ulKey = (static_cast<uintptr_t>(usCCSID) << 16) | c;

    std::lock_guard<std::mutex> lock(gletterCache.mutex);
    if (gletterCache.pdict == nullptr)
        gletterCache.pdict = odictCreate(50, 80);
    if (gletterCache.pdict != nullptr) {
        uintptr_t ulValue = odictLoad(gletterCache.pdict, ulKey);
        if (ulValue != 0) {
            *piRc = static_cast<int>(ulValue >> 32);
            return static_cast<unsigned short>(ulValue & 0xFFFF);
        }
    }

    unsigned short usResult = c;
    ochar charSource, charTarget;
    int iRc = ocharInitFromFixed(&charSource, &c, 1, OCHAR_CCSID_850);
    if (iRc == 0)
        iRc = ocharInit(&charTarget, 2, usCCSID);
    if (iRc == 0) {
        iRc = ocnvftConvert(nullptr, &charSource, &charTarget, 0);
        const auto* pcText = reinterpret_cast<const unsigned char*>(ocharGetBuffer(&charTarget));
        if (iRc == 0 && charTarget.iSizeUsed == 1)
            usResult = pcText[0];
        else if (iRc == 0 && charTarget.iSizeUsed >= 2)
            usResult = static_cast<unsigned short>((pcText[0] << 8) | pcText[1]);
        else if (iRc == 0)
            usResult = 0;
        ocharDelete(&charTarget);
    }
    ocharDelete(&charSource);
    *piRc = iRc;
    // Only a result the conversion decided is kept: a failure to allocate is tried again.
    if (gletterCache.pdict != nullptr && iRc != OCHAR_RC_NO_MEMORY)
        (void)odictStore(gletterCache.pdict, ulKey, // a cache: a result not kept is worked out again
                         (static_cast<uintptr_t>(static_cast<uint32_t>(iRc)) << 32) | CHAR_LETTER_PRESENT | usResult);
    return usResult;
}
