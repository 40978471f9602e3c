// Default values of catalog columns: the catalog's DEFAULT text (a number, a
// quoted or hexadecimal string, a quoted date or time, a special register or
// NULL) made into the bytes DB2 keeps in a row, big-endian. Texts come from
// the catalog: every position read is checked against the text's length.
#include "vrk3sqlcat.h"

#include "ochar.h"
#include "ochar_sql.h"
#include "ocnvft.h"
#include "odecimal.h"
#include "omsgs.h"
#include "osysibm.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

OMSGS_MODULE("$SQLCAT", nullptr);

static constexpr uint16_t _kCCSID_BINARY = OCHAR_CCSID_BIT_DATA;

// Set when a value could not be made for want of memory, which a value that
// does not exist must not be taken for.
static thread_local bool _boNoMemory = false;

static ochar* _sqlcatBytes(const void* pv, int iLength, uint16_t usCcsid)
{
    ochar* pchar = ocharCreateFromFixed(pv, iLength, usCcsid);
    if (pchar == nullptr)
        _boNoMemory = true;
    return pchar;
}

template <typename T>
static ochar* _sqlcatBigEndian(T value)
{
    unsigned char auc[sizeof(T)];
    uint64_t ull = 0;
    std::memcpy(&ull, &value, sizeof(T));
    for (size_t i = 0; i < sizeof(T); ++i)
        auc[i] = static_cast<unsigned char>(ull >> (8 * (sizeof(T) - 1 - i)));
    return _sqlcatBytes(auc, sizeof(T), _kCCSID_BINARY);
}

// LENGTH bytes of a CHAR column: the string's bytes, then blanks.
static ochar* _sqlcatFixedChar(std::string_view sv, int16_t sLength, uint16_t usCcsid)
{
    if (sLength < 0)
        return nullptr;
    std::string str(static_cast<size_t>(sLength), ' ');
    str.replace(0, std::min(sv.size(), str.size()), sv.substr(0, str.size()));
    return _sqlcatBytes(str.data(), sLength, usCcsid);
}

// LENGTH double-byte blanks of the graphic code page: the ideographic space
// U+3000, or U+0020 in a Unicode one. The single-byte blank has no mapping in
// a pure double-byte code page and would come out as the substitute character.
static ochar* _sqlcatGraphicBlanks(int16_t sLength, uint16_t usCcsid)
{
    if (sLength < 0)
        return nullptr;
    bool boUnicode = (ocharGetFlagCcsid(usCcsid) & OCHAR_F_UNICODE) != 0;
    const char acBlank[2] = {boUnicode ? '\x00' : '\x30', boUnicode ? '\x20' : '\x00'};
    ochar* pcharBlank = _sqlcatBytes(acBlank, 2, OCNVFT_CCSID_UTF16);
    if (pcharBlank == nullptr)
        return nullptr;
    int iConvert = ocharConvert(pcharBlank, usCcsid);
    if (iConvert == OCHAR_RC_NO_MEMORY)
        _boNoMemory = true;
    if (iConvert != 0 || pcharBlank->iSizeUsed != 2) {
        OMSGS_TRACE("no double-byte blank in code page %u\n", usCcsid);
        ocharDestroy(pcharBlank);
        return nullptr;
    }
    std::string str;
    for (int i = 0; i < sLength; ++i)
        str.append(ocharGetBuffer(pcharBlank), 2);
    ocharDestroy(pcharBlank);
    return _sqlcatBytes(str.data(), static_cast<int>(str.size()), usCcsid);
}

static bool _sqlcatIsPackedForm(int16_t sPrecision, int16_t sScale)
{
    return sPrecision >= 1 && sPrecision <= 31 && sScale >= 0 && sScale <= sPrecision;
}

static const unsigned char _kaucDate[] = {0x00, 0x01, 0x01, 0x01};
static const unsigned char _kaucTimestamp[] = {0x00, 0x01, 0x01, 0x01, 0, 0, 0, 0, 0, 0};

// The value of a NOT NULL column without a DEFAULT text.
static ochar* _sqlcatImplicit(int32_t iTypeId, int16_t sLength, int16_t sScale, uint16_t usCodepage,
                              uint16_t usDbcsCodepage)
{
    static const unsigned char aucZero[16] = {};
    switch (iTypeId) {
    case OSYSIBM_SMALLINT: return _sqlcatBytes(aucZero, 2, _kCCSID_BINARY);
    case OSYSIBM_INTEGER:
    case OSYSIBM_FLOAT: return _sqlcatBytes(aucZero, 4, _kCCSID_BINARY);
    case OSYSIBM_DOUBLE:
    case OSYSIBM_BIGINT: return _sqlcatBytes(aucZero, 8, _kCCSID_BINARY);
    case OSYSIBM_DECIMAL: {
        if (!_sqlcatIsPackedForm(sLength, sScale))
            return nullptr;
        unsigned char auc[16] = {};
        int iBytes = sLength / 2 + 1;
        auc[iBytes - 1] = 0x0C;
        return _sqlcatBytes(auc, iBytes, _kCCSID_BINARY);
    }
    case OSYSIBM_CHAR: return _sqlcatFixedChar({}, sLength, usCodepage);
    case OSYSIBM_VARCHAR:
    case OSYSIBM_LONGVARCHAR:
    case OSYSIBM_CLOB: return _sqlcatBytes("", 0, usCodepage);
    case OSYSIBM_DATE: return _sqlcatBytes(_kaucDate, sizeof _kaucDate, _kCCSID_BINARY);
    case OSYSIBM_TIME: return _sqlcatBytes(aucZero, 3, _kCCSID_BINARY);
    case OSYSIBM_TIMESTAMP: return _sqlcatBytes(_kaucTimestamp, sizeof _kaucTimestamp, _kCCSID_BINARY);
    case OSYSIBM_GRAPHIC: return _sqlcatGraphicBlanks(sLength, usDbcsCodepage);
    case OSYSIBM_VARGRAPHIC:
    case OSYSIBM_LONGVARGRAPHIC:
    case OSYSIBM_DBCLOB: return _sqlcatBytes("", 0, usDbcsCodepage);
    case OSYSIBM_BLOB: return _sqlcatBytes("", 0, _kCCSID_BINARY);
    default: return nullptr;
    }
}

// ---------------------------------------------------------------------------
// Numbers. A text that is no number reads as 0, as the catalog's numbers were
// always read; a number that its type cannot hold gives no value at all.

static std::string_view _sqlcatSkipBlanks(std::string_view sv)
{
    while (!sv.empty() && (sv.front() == ' ' || sv.front() == '\t'))
        sv.remove_prefix(1);
    return sv;
}

template <typename T>
static bool _sqlcatReadInteger(std::string_view sv, T* pValue)
{
    sv = _sqlcatSkipBlanks(sv);
    if (!sv.empty() && sv.front() == '+')
        sv.remove_prefix(1);
    *pValue = 0;
    auto [pc, ec] = std::from_chars(sv.data(), sv.data() + sv.size(), *pValue);
    (void)pc;
    if (ec == std::errc::result_out_of_range)
        return false;
    if (ec != std::errc())
        *pValue = 0;
    return true;
}

// The smallest magnitude that rounds to infinity as a float: the largest float
// plus half a unit in its last place (2^103).
static const double _kdFloatOverflow = static_cast<double>(std::numeric_limits<float>::max()) + std::ldexp(1.0, 103);

static bool _sqlcatReadDouble(std::string_view sv, double* pdValue)
{
    sv = _sqlcatSkipBlanks(sv);
    if (!sv.empty() && sv.front() == '+')
        sv.remove_prefix(1);
    *pdValue = 0.0;
    auto [pc, ec] = std::from_chars(sv.data(), sv.data() + sv.size(), *pdValue);
    (void)pc;
    if (ec == std::errc::result_out_of_range)
        return false;
    if (ec != std::errc())
        *pdValue = 0.0;
    return true;
}

static ochar* _sqlcatDecimal(std::string_view sv, int16_t sLength, int16_t sScale)
{
    if (!_sqlcatIsPackedForm(sLength, sScale))
        return nullptr;
    sv = _sqlcatSkipBlanks(sv);
    while (!sv.empty() && sv.back() == ' ')
        sv.remove_suffix(1);
    // Sign, 31 digits and the point are the most a DECIMAL text holds.
    char acText[40];
    if (sv.size() >= sizeof acText)
        return nullptr;
    std::memcpy(acText, sv.data(), sv.size());
    acText[sv.size()] = '\0';
    // The catalog writes a point; the decimal reader takes the run's character.
    std::replace(acText, acText + sv.size(), '.', gwcDecimal);
    odec dec{};
    if (odecInitFromFixed(&dec, acText, static_cast<uint16_t>(sLength), static_cast<uint16_t>(sScale)) != 0) {
        OMSGS_TRACE("decimal default %s does not fit (%d,%d)\n", acText, sLength, sScale);
        return nullptr;
    }
    // DB2 writes D into the sign of a negative value it stores; the decimal
    // reader's B means the same but would not match a value read from a page.
    uint8_t* pucValue = odecGetValue(&dec);
    uint8_t& ucLast = pucValue[sLength / 2];
    if ((ucLast & 0x0F) == 0x0B)
        ucLast = static_cast<uint8_t>((ucLast & 0xF0) | 0x0D);
    return _sqlcatBytes(pucValue, sLength / 2 + 1, _kCCSID_BINARY);
}

// ---------------------------------------------------------------------------
// Strings, dates and times

// The characters of a quoted text ('...', a doubled quote standing for one)
// or of a hexadecimal constant X'...', into pcOut (as long as the text).
// False for a text that is neither: a special register, a broken constant.
static bool _sqlcatString(std::string_view sv, char* pcOut, size_t* pulLength)
{
    size_t n = 0;
    if (!sv.empty() && sv.front() == '\'') {
        if (sv.size() < 2)
            return false;
        std::string_view svIn = sv.substr(1, sv.size() - 2);
        for (size_t i = 0; i < svIn.size(); ++i) {
            pcOut[n++] = svIn[i];
            if (svIn[i] == '\'' && i + 1 < svIn.size() && svIn[i + 1] == '\'')
                ++i;
        }
        *pulLength = n;
        return true;
    }
    if (sv.size() < 3 || sv.size() % 2 == 0 || (sv[0] != 'X' && sv[0] != 'x') || sv[1] != '\'' || sv.back() != '\'')
        return false;
    for (size_t i = 2; i + 1 < sv.size(); i += 2) {
        int iHigh = ocharHexDigit(sv[i]), iLow = ocharHexDigit(sv[i + 1]);
        if (iHigh < 0 || iLow < 0)
            return false;
        pcOut[n++] = static_cast<char>(iHigh << 4 | iLow);
    }
    *pulLength = n;
    return true;
}

// Packed BCD of a quoted ISO date or time: each pair of digits at the given
// positions gives one byte. False when the text is too short or a position
// holds no digit.
static bool _sqlcatPackedTime(std::string_view sv, const int* piPos, int iBytes, unsigned char* puc)
{
    if (sv.empty() || sv.front() != '\'')
        return false;
    for (int i = 0; i < iBytes; ++i) {
        size_t ulPos = static_cast<size_t>(piPos[i]);
        if (ulPos + 1 >= sv.size())
            return false;
        char cHigh = sv[ulPos], cLow = sv[ulPos + 1];
        if (cHigh < '0' || cHigh > '9' || cLow < '0' || cLow > '9')
            return false;
        puc[i] = static_cast<unsigned char>((cHigh & 0x0F) << 4 | (cLow & 0x0F));
    }
    return true;
}

static const int _kaiDatePos[] = {1, 3, 6, 9};
static const int _kaiTimePos[] = {1, 4, 7};
static const int _kaiTimestampPos[] = {1, 3, 6, 9, 12, 15, 18, 21, 23, 25};

static ochar* _sqlcatFromText(int32_t iTypeId, std::string_view sv, int16_t sLength, int16_t sScale,
                              uint16_t usCodepage, uint16_t usDbcsCodepage)
{
    switch (iTypeId) {
    case OSYSIBM_SMALLINT: {
        int16_t s;
        return _sqlcatReadInteger(sv, &s) ? _sqlcatBigEndian(s) : nullptr;
    }
    case OSYSIBM_INTEGER: {
        int32_t l;
        return _sqlcatReadInteger(sv, &l) ? _sqlcatBigEndian(l) : nullptr;
    }
    case OSYSIBM_BIGINT: {
        int64_t ll;
        return _sqlcatReadInteger(sv, &ll) ? _sqlcatBigEndian(ll) : nullptr;
    }
    case OSYSIBM_DOUBLE: {
        double d;
        return _sqlcatReadDouble(sv, &d) ? _sqlcatBigEndian(d) : nullptr;
    }
    case OSYSIBM_FLOAT: {
        // Read as a double, then narrowed: a text such as 3.4028235e+38 lies
        // beyond the largest float but rounds to it. Only a value that would
        // round to infinity is refused.
        double d;
        if (!_sqlcatReadDouble(sv, &d) || std::fabs(d) >= _kdFloatOverflow)
            return nullptr;
        return _sqlcatBigEndian(static_cast<float>(d));
    }
    case OSYSIBM_DECIMAL: return _sqlcatDecimal(sv, sLength, sScale);
    case OSYSIBM_CHAR:
    case OSYSIBM_VARCHAR:
    case OSYSIBM_LONGVARCHAR:
    case OSYSIBM_CLOB: {
        auto pcString = std::make_unique<char[]>(sv.size() + 1);
        size_t ulLength = 0;
        if (!_sqlcatString(sv, pcString.get(), &ulLength)) {
            // A special register (USER, CURRENT SCHEMA) has no value before a
            // row is written: the column gets its type's own default.
            OMSGS_TRACE("default text %.*s is no constant\n", static_cast<int>(sv.size()), sv.data());
            return _sqlcatImplicit(iTypeId, sLength, sScale, usCodepage, usDbcsCodepage);
        }
        if (iTypeId == OSYSIBM_CHAR)
            return _sqlcatFixedChar({pcString.get(), ulLength}, sLength, usCodepage);
        return _sqlcatBytes(pcString.get(), static_cast<int>(ulLength), usCodepage);
    }
    case OSYSIBM_DATE: {
        unsigned char auc[4];
        if (_sqlcatPackedTime(sv, _kaiDatePos, 4, auc))
            return _sqlcatBytes(auc, 4, _kCCSID_BINARY);
        break;
    }
    case OSYSIBM_TIME: {
        unsigned char auc[3];
        if (_sqlcatPackedTime(sv, _kaiTimePos, 3, auc))
            return _sqlcatBytes(auc, 3, _kCCSID_BINARY);
        break;
    }
    case OSYSIBM_TIMESTAMP: {
        unsigned char auc[10];
        if (_sqlcatPackedTime(sv, _kaiTimestampPos, 10, auc))
            return _sqlcatBytes(auc, 10, _kCCSID_BINARY);
        break;
    }
    default: break;
    }
    // CURRENT DATE and the like, and every type whose text is not read.
    return _sqlcatImplicit(iTypeId, sLength, sScale, usCodepage, usDbcsCodepage);
}

static ochar* _sqlcatDefault(int32_t iTypeId, int32_t iTextLength, const char* pcNulls, const char* pcText,
                             int16_t sLength, int16_t sScale, uint16_t usCodepage, uint16_t usDbcsCodepage);

ochar* sqlcatGetDefaultValue(int32_t iTypeId, int32_t iTextLength, const char* pcNulls, const char* pcText,
                             int16_t sLength, int16_t sScale, uint16_t usCodepage, uint16_t usDbcsCodepage,
                             bool* pboNoMemory)
{
    _boNoMemory = false;
    ochar* pchar = _sqlcatDefault(iTypeId, iTextLength, pcNulls, pcText, sLength, sScale, usCodepage, usDbcsCodepage);
    if (pboNoMemory != nullptr)
        *pboNoMemory = _boNoMemory;
    return pchar;
}

static ochar* _sqlcatDefault(int32_t iTypeId, int32_t iTextLength, const char* pcNulls, const char* pcText,
                             int16_t sLength, int16_t sScale, uint16_t usCodepage, uint16_t usDbcsCodepage)
{
    if (usCodepage == 0)
        usCodepage = _kCCSID_BINARY;
    if (usDbcsCodepage == 0)
        usDbcsCodepage = _kCCSID_BINARY;
    if (iTextLength < 0 || pcText == nullptr) {
        if (pcNulls != nullptr && *pcNulls == 'Y')
            return nullptr;
        return _sqlcatImplicit(iTypeId, sLength, sScale, usCodepage, usDbcsCodepage);
    }
    std::string_view sv(pcText, static_cast<size_t>(iTextLength));
    if (sv.substr(0, 4) == "NULL")
        return nullptr;
    return _sqlcatFromText(iTypeId, sv, sLength, sScale, usCodepage, usDbcsCodepage);
}
