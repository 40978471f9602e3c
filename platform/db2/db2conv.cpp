// Code-page conversion of the stand-in client through ICU: text is kept as
// UTF-8 in SQLite and leaves in the column's code page. Converters and the
// UTF-16 pivot are kept per thread, so converting a value allocates nothing
// once the buffers have grown to the largest value.
#include "db2int.h"

#include <unicode/ucnv.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace {

// One instance per thread, because a UConverter carries conversion state and must not be used by
// two threads at once. The destructor closes the converters when the thread ends.
struct ConverterCache
{
    // A null entry records a code page ICU cannot open, so the lookup by name is not repeated for
    // each value.
    std::map<uint16_t, UConverter*> mapConverters;
    std::map<uint16_t, std::string> mapBlanks;
    // Resizing to a smaller value keeps the capacity, which is what spares later conversions the
    // allocation.
    std::u16string strPivot;
    ~ConverterCache()
    {
        for (auto& [cp, pcnv] : mapConverters)
            if (pcnv)
                ucnv_close(pcnv);
    }
};

thread_local ConverterCache thCache;

// A new converter of a code page, with ICU's substitutes; none when ICU
// has none for it.
UConverter* _open(uint16_t usCodePage)
{
    // Code page 819, for example, becomes "ibm-819". The UTF-16 name states its byte order because
    // ICU's plain "UTF-16" would write a byte order mark before the text.
    char acName[32];
    if (usCodePage == 1208)
        std::snprintf(acName, sizeof acName, "UTF-8");
    else if (usCodePage == 1200 || usCodePage == 13488)
        std::snprintf(acName, sizeof acName, "UTF-16BE");
    else
        std::snprintf(acName, sizeof acName, "ibm-%u", (unsigned)usCodePage);
    UErrorCode err = U_ZERO_ERROR;
    UConverter* pcnv = ucnv_open(acName, &err);
    return U_SUCCESS(err) ? pcnv : nullptr;
}

// Converters from here are shared by later calls on the thread, so their callbacks must stay as
// set below; db2ConvertSubstituting opens its own for that reason.
UConverter* _converter(uint16_t usCodePage)
{
    auto it = thCache.mapConverters.find(usCodePage);
    if (it != thCache.mapConverters.end())
        return it->second;
    UConverter* pcnv = _open(usCodePage);
    UErrorCode err = U_ZERO_ERROR;
    if (pcnv) {
        // A character without a mapping is an error, not a substitute.
        ucnv_setToUCallBack(pcnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
        ucnv_setFromUCallBack(pcnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    }
    thCache.mapConverters[usCodePage] = pcnv;
    return pcnv;
}

// Marks that the converter put its substitute for a character the target
// lacks, and puts it.
void _markSubstitute(const void* pv, UConverterFromUnicodeArgs* pargs, const UChar* pu, int32_t n, UChar32 c,
                     UConverterCallbackReason reason, UErrorCode* perr)
{
    // ICU also calls this for reset, close and clone, which say nothing about the text and must
    // not set the flag.
    if (reason == UCNV_UNASSIGNED || reason == UCNV_ILLEGAL || reason == UCNV_IRREGULAR)
        *static_cast<bool*>(const_cast<void*>(pv)) = true;
    // The null context makes ICU substitute in every case; the flag's address must not be handed
    // on, since ICU would read it as an option string.
    UCNV_FROM_U_CALLBACK_SUBSTITUTE(nullptr, pargs, pu, n, c, reason, perr);
}

// The same for the way into UTF-16, where bytes of the source have no character.
void _markSubstituteToU(const void* pv, UConverterToUnicodeArgs* pargs, const char* pc, int32_t n,
                        UConverterCallbackReason reason, UErrorCode* perr)
{
    if (reason == UCNV_UNASSIGNED || reason == UCNV_ILLEGAL || reason == UCNV_IRREGULAR)
        *static_cast<bool*>(const_cast<void*>(pv)) = true;
    UCNV_TO_U_CALLBACK_SUBSTITUTE(nullptr, pargs, pc, n, reason, perr);
}

// The code page of a locale's code set, as the client maps it; a locale
// without one (C, POSIX, a bare language) is ISO 8859-1.
uint16_t _codePageOfLocale(std::string_view svLocale)
{
    // Traced for "de_DE.ISO-8859-15@euro": the modifier is cut off first, the set after the dot is
    // reduced to "ISO885915", and the table gives 923. "de_DE@euro" has no set, so its modifier
    // decides, also 923.
    size_t uAt = svLocale.find('@');
    std::string_view svModifier = uAt == svLocale.npos ? std::string_view() : svLocale.substr(uAt + 1);
    svLocale = svLocale.substr(0, uAt);
    size_t uDot = svLocale.find('.');
    if (uDot == svLocale.npos)
        return svModifier == "euro" ? 923 : 819;
    std::string strSet;
    // Only letters and digits count, in upper case, so "utf-8" and "UTF8" find the same entry.
    for (char c : svLocale.substr(uDot + 1))
        if (std::isalnum((unsigned char)c))
            strSet += (char)std::toupper((unsigned char)c);
    static const std::pair<const char*, uint16_t> apairSets[] = {
        {"UTF8", 1208},    {"ISO88591", 819}, {"ISO885915", 923}, {"ISO88592", 912},
        {"ISO88595", 915}, {"ISO88597", 813}, {"ISO88598", 916},  {"ISO88599", 920},
        {"CP1252", 1252},  {"EUCJP", 954},    {"EUCKR", 970},     {"GB2312", 1383},
        {"GBK", 1386},     {"BIG5", 950},     {"SJIS", 943},      {"ANSIX341968", 819}};
    for (const auto& [pzcSet, usCodePage] : apairSets)
        if (strSet == pzcSet)
            return usCodePage;
    return 819;
}

} // namespace

uint16_t db2ApplicationCodePage()
{
    const char* pzc = std::getenv("DB2CODEPAGE");
    if (pzc && *pzc) {
        char* pzcEnd = nullptr;
        long l = std::strtol(pzc, &pzcEnd, 10);
        // The whole text has to be a number from 1 to 65535; "1208x" is passed over and the locale
        // decides.
        if (*pzcEnd == 0 && l > 0 && l <= UINT16_MAX)
            return (uint16_t)l;
    }
    // The first variable that is set and not empty decides alone, even if its code set is unknown
    // and yields 819.
    for (const char* pzcName : {"LC_ALL", "LC_CTYPE", "LANG"})
        if ((pzc = std::getenv(pzcName)) != nullptr && *pzc)
            return _codePageOfLocale(pzc);
    return 819;
}

// Unlike db2ConvertCodePage it goes through ICU even when both code pages are equal.
// *pboSubstituted is only ever set to true, so the caller clears it beforehand. After a false
// result *pstrOut is not to be used.
bool db2ConvertSubstituting(uint16_t usFrom, uint16_t usTo, std::string_view sv, std::string* pstrOut,
                            bool* pboSubstituted)
{
    auto open = [](uint16_t usCodePage) {
        return std::unique_ptr<UConverter, void (*)(UConverter*)>(_open(usCodePage), ucnv_close);
    };
    auto pcnvFrom = open(usFrom);
    auto pcnvTo = open(usTo);
    if (!pcnvFrom || !pcnvTo)
        return false;
    // One error code runs through all the calls: ICU functions do nothing once it holds a failure,
    // so the test after ucnv_toUChars also covers the two callback settings.
    UErrorCode err = U_ZERO_ERROR;
    ucnv_setToUCallBack(pcnvFrom.get(), _markSubstituteToU, pboSubstituted, nullptr, nullptr, &err);
    ucnv_setFromUCallBack(pcnvTo.get(), _markSubstitute, pboSubstituted, nullptr, nullptr, &err);
    std::u16string strPivot(sv.size() * 2 + 2, u'\0');
    int32_t iUnits =
        ucnv_toUChars(pcnvFrom.get(), strPivot.data(), (int32_t)strPivot.size(), sv.data(), (int32_t)sv.size(), &err);
    if (U_FAILURE(err))
        return false;
    // Sized for the worst case and cut to the real length afterwards: 10 units into a single-byte
    // code page reserve 18 bytes.
    pstrOut->resize((size_t)iUnits * ucnv_getMaxCharSize(pcnvTo.get()) + 8);
    int32_t iLen =
        ucnv_fromUChars(pcnvTo.get(), pstrOut->data(), (int32_t)pstrOut->size(), strPivot.data(), iUnits, &err);
    if (U_FAILURE(err))
        return false;
    pstrOut->resize(iLen);
    return true;
}

// Bytes the text takes in the code page: "é" is 2 in UTF-8 and 1 in 819. If a single character has
// no mapping the conversion fails, and the UTF-8 length is returned instead.
size_t db2CodePageLength(uint16_t usCodePage, std::string_view svUtf8)
{
    std::string str;
    if (usCodePage == 1208 || !db2ConvertCodePage(1208, usCodePage, svUtf8, &str))
        return svUtf8.size();
    return str.size();
}

bool db2ConvertCodePage(uint16_t usFrom, uint16_t usTo, std::string_view sv, std::string* pstrOut)
{
    // Copied as it is, so malformed text is not noticed on this path.
    if (usFrom == usTo) {
        pstrOut->assign(sv);
        return true;
    }
    // These converters stop at the first character without a mapping, so the call fails as a whole
    // instead of giving a partial value.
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

// The reference points into this thread's map, whose entries do not move when others are added; it
// ends with the thread.
const std::string& db2CodePageBlank(uint16_t usCodePage, bool boGraphic)
{
    auto it = thCache.mapBlanks.find(usCodePage);
    if (it != thCache.mapBlanks.end())
        return it->second;
    std::string strBlank;
    // The explicit length 2 is needed because the first byte is zero and would end the string at
    // once.
    if (!db2ConvertCodePage(1208, usCodePage, " ", &strBlank) || strBlank.empty())
        strBlank = boGraphic ? std::string("\x00\x20", 2) : std::string(" ");
    return thCache.mapBlanks[usCodePage] = strBlank;
}
