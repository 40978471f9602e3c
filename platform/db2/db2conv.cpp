// Code-page conversion of the stand-in client through ICU: text is kept as
// UTF-8 in SQLite and leaves in the column's code page. Converters and the
// UTF-16 pivot are kept per thread, so converting a value allocates nothing
// once the buffers have grown to the largest value.
#include "db2int.h"

#include <unicode/ucnv.h>

#include <cstdio>

namespace {

struct ConverterCache
{
    std::map<uint16_t, UConverter*> mapConverters;
    std::map<uint16_t, std::string> mapBlanks;
    std::u16string strPivot;
    ~ConverterCache()
    {
        for (auto& [cp, pcnv] : mapConverters)
            if (pcnv)
                ucnv_close(pcnv);
    }
};

thread_local ConverterCache thCache;

UConverter* _converter(uint16_t usCodePage)
{
    auto it = thCache.mapConverters.find(usCodePage);
    if (it != thCache.mapConverters.end())
        return it->second;
    char acName[32];
    if (usCodePage == 1208)
        std::snprintf(acName, sizeof acName, "UTF-8");
    else if (usCodePage == 1200 || usCodePage == 13488)
        std::snprintf(acName, sizeof acName, "UTF-16BE");
    else
        std::snprintf(acName, sizeof acName, "ibm-%u", (unsigned)usCodePage);
    UErrorCode err = U_ZERO_ERROR;
    UConverter* pcnv = ucnv_open(acName, &err);
    if (U_FAILURE(err))
        pcnv = nullptr;
    if (pcnv) {
        // A character without a mapping is an error, not a substitute.
        ucnv_setToUCallBack(pcnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
        ucnv_setFromUCallBack(pcnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    }
    thCache.mapConverters[usCodePage] = pcnv;
    return pcnv;
}

} // namespace

bool db2ConvertCodePage(uint16_t usFrom, uint16_t usTo, std::string_view sv, std::string* pstrOut)
{
    if (usFrom == usTo) {
        pstrOut->assign(sv);
        return true;
    }
    UConverter* pcnvFrom = _converter(usFrom);
    UConverter* pcnvTo = _converter(usTo);
    if (!pcnvFrom || !pcnvTo)
        return false;
    UErrorCode err = U_ZERO_ERROR;
    std::u16string& strPivot = thCache.strPivot;
    strPivot.resize(sv.size() * 2 + 2);
    int32_t iUnits =
        ucnv_toUChars(pcnvFrom, strPivot.data(), (int32_t)strPivot.size(), sv.data(), (int32_t)sv.size(), &err);
    if (U_FAILURE(err))
        return false;
    pstrOut->resize((size_t)iUnits * ucnv_getMaxCharSize(pcnvTo) + 8);
    int32_t iLen = ucnv_fromUChars(pcnvTo, pstrOut->data(), (int32_t)pstrOut->size(), strPivot.data(), iUnits, &err);
    if (U_FAILURE(err))
        return false;
    pstrOut->resize(iLen);
    return true;
}

const std::string& db2CodePageBlank(uint16_t usCodePage, bool boGraphic)
{
    auto it = thCache.mapBlanks.find(usCodePage);
    if (it != thCache.mapBlanks.end())
        return it->second;
    std::string strBlank;
    if (!db2ConvertCodePage(1208, usCodePage, " ", &strBlank) || strBlank.empty())
        strBlank = boGraphic ? std::string("\x00\x20", 2) : std::string(" ");
    return thCache.mapBlanks[usCodePage] = strBlank;
}
