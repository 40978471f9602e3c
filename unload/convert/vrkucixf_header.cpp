// The heading records of an IXF SELECT and the pseudo columns that frame its D
// records, both made once in the control step from the SELECT's output-column
// sub-tasks. Heading records are fixed-width text of code page 850: numbers in
// decimal with leading zeros, and each number is checked against its field
// before anything is written, so that no header ever holds a cut number.
#include "vrkucixf_int.h"

#include "oassert.h"
#include "ochaine.h"
#include "ochar.h"
#include "ocnvft.h"
#include "ofail.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "vrk3token.h"
#include "vrkatom.h"
#include "vrkcol.h"
#include "vrknode.h"
#include "vrktask.h"
#include "vrkucore.h"

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <string>
#include <vector>

OMSGS_MODULE("$UCIXF", nullptr);

namespace {

constexpr int IXF_H_LENGTH = 57;
constexpr int IXF_T_LENGTH = 1610;
constexpr int IXF_C_LENGTH = 878;
constexpr int64_t IXF_INLINE_MAX = VRKUCIXF_INLINE_MAX;
constexpr int64_t IXF_RECORD_MAX = 999999; // six digits of a record length
constexpr int IXF_RECORD_COUNT_MAX = 999;  // three digits of a D-record number
constexpr int IXF_D_FIXED = 8;             // "D", number, four blanks after the length
constexpr uint16_t IXF_CCSID_UCS2 = 1200;

const char* _ixfName(int iSlot)
{
    return gapnameTotalToken[iSlot];
}

// The output column's descriptors, which every sub-task of an IXF SELECT holds.
struct _ixfEcs
{
    VRKCOL* pcolSource;
    VRKCOL* pcolOut;
};

_ixfEcs _ixfEcsOf(vrktask* ptaskEcs)
{
    vrkatom* patomColSource = vrktaskGetAtom(ptaskEcs, _ixfName(TOKEN_SOURCECOL));
    OASSERT("SOURCECOL_TK Missing" && patomColSource != NULL);
    vrkatom* patomCol = vrktaskGetAtom(ptaskEcs, _ixfName(TOKEN_COL));
    OASSERT("COL_TK Missing" && patomCol != NULL);
    return {patomColSource->value.pcol, patomCol->value.pcol};
}

// How a column is declared and how much of its D record it takes.
struct _ixfLayout
{
    const char* pzcSqlType;
    int64_t llDataLength; // -1: five blanks
    int iPrecision;       // DECIMAL: data length written as precision and scale
    int iScale;
    int64_t llWidth;  // fixed field width after the indicator; the widest value for a closing field
    bool boEnds;      // the field closes its D record
    bool boLobLength; // the C record carries the LOB's declared length
    bool boKnown;     // a type of the table
};

_ixfLayout _ixfLayoutOf(const VRKCOL* pcolSource, const VRKCOL* pcolOut)
{
    _ixfLayout l{"000", -1, -1, 0, 0, false, false, true};
    uint32_t ulOut = pcolOut->ulType;
    int64_t llLength = std::max<int64_t>(pcolOut->iLength, 0);
    bool boTrunc = (ulOut & VRKUCORE_OUT_VARIANT) != 0;
    bool boFile = (ulOut & VRKUCORE_OUT_PACKED) != 0 && (ulOut & VRKUCORE_OUT_LLS) == 0;
    bool boLls = (ulOut & VRKUCORE_OUT_PACKED) != 0 && (ulOut & VRKUCORE_OUT_LLS) != 0;
    l.boEnds = vrkucixfEndsRecord(pcolSource->ulType, ulOut);
    switch (ulOut & 0xFF) {
    case VRKUCORE_T_SMALLINT: l = {"500", -1, -1, 0, 2, false, false, true}; break;
    case VRKUCORE_T_INTEGER: l = {"496", -1, -1, 0, 4, false, false, true}; break;
    case VRKUCORE_T_BIGINT: l = {"492", -1, -1, 0, 8, false, false, true}; break;
    case VRKUCORE_T_DECIMAL: {
        int p = static_cast<int>(pcolOut->ulSubType >> 8 & 0xFF), s = static_cast<int>(pcolOut->ulSubType & 0xFF);
        l = {"484", -1, p, s, p / 2 + 1, false, false, true};
        break;
    }
    case VRKUCORE_T_DOUBLE: l = {"480", 8, -1, 0, 8, false, false, true}; break;
    case VRKUCORE_T_REAL: l = {"480", 4, -1, 0, 4, false, false, true}; break;
    case VRKUCORE_T_CHAR: l = {"452", llLength, -1, 0, llLength, false, false, true}; break;
    case VRKUCORE_T_VARCHAR: l = {"448", llLength, -1, 0, 2 + llLength, boTrunc, false, true}; break;
    case VRKUCORE_T_LONGVARCHAR: l = {"456", llLength, -1, 0, 2 + IXF_INLINE_MAX, true, false, true}; break;
    case VRKUCORE_T_DATE: l = {"384", -1, -1, 0, 10, false, false, true}; break;
    case VRKUCORE_T_TIME: l = {"388", -1, -1, 0, 8, false, false, true}; break;
    // The digits of the fraction, as DB2 writes them: every timestamp of the
    // catalog holds six.
    case VRKUCORE_T_TIMESTAMP: l = {"392", 6, -1, 0, 26, false, false, true}; break;
    case VRKUCORE_T_GRAPHIC: l = {"468", llLength, -1, 0, 2 * llLength, false, false, true}; break;
    case VRKUCORE_T_VARGRAPHIC: l = {"464", llLength, -1, 0, 2 + 2 * llLength, boTrunc, false, true}; break;
    case VRKUCORE_T_LONGVARGRAPHIC: l = {"472", llLength, -1, 0, 2 + IXF_INLINE_MAX, true, false, true}; break;
    case VRKUCORE_T_BLOB:
    case VRKUCORE_T_CLOB:
    case VRKUCORE_T_DBCLOB: {
        int iLob = static_cast<int>((ulOut & 0xFF) - VRKUCORE_T_BLOB); // 0 BLOB, 1 CLOB, 2 DBCLOB
        int64_t llBytes = iLob == 2 ? 2 * llLength : llLength;
        if (boFile)
            l = {iLob == 0 ? "916" : iLob == 1 ? "920" : "924", 267, -1, 0, 268, false, true, true};
        else if (boLls)
            l = {iLob == 0 ? "960" : iLob == 1 ? "964" : "968", 4, -1, 0, 255, true, true, true};
        else
            l = {iLob == 0   ? "404"
                 : iLob == 1 ? "408"
                             : "412",
                 llBytes > IXF_INLINE_MAX ? IXF_INLINE_MAX : llLength,
                 -1,
                 0,
                 4 + std::min(llBytes, IXF_INLINE_MAX),
                 true,
                 false,
                 true};
        break;
    }
    default: l.boKnown = false; break;
    }
    return l;
}

// Appends a number in exactly iWidth digits; false (nothing appended) when it
// does not fit them.
bool _ixfNumber(std::string& str, int64_t llValue, int iWidth)
{
    char ac[24];
    int n = std::snprintf(ac, sizeof ac, "%0*lld", iWidth, static_cast<long long>(llValue));
    if (llValue < 0 || n != iWidth)
        return false;
    str.append(ac, static_cast<size_t>(n));
    return true;
}

// Appends the bytes of a text and fills the field to iWidth with cFill.
void _ixfText(std::string& str, const char* pc, int iLen, int iWidth, char cFill)
{
    str.append(pc, static_cast<size_t>(iLen));
    str.append(static_cast<size_t>(iWidth - iLen), cFill);
}

int _ixfTextLen(const ochar* pchar)
{
    return pchar != nullptr && pchar->data.pcBuffer != nullptr ? std::max(pchar->iSizeUsed, 0) : 0;
}

std::string _ixfPrintable(const ochar* pchar)
{
    int iLen = _ixfTextLen(pchar);
    return iLen > 0 ? std::string(ocharGetBuffer(pchar), static_cast<size_t>(iLen)) : std::string();
}

// A column that no field of the format can hold.
[[nodiscard]] uint32_t _ixfRefuseColumn(const VRKCOL* pcolOut)
{
    return orcFail(VRKUCIXF_RC_TOO_WIDE, vrku445e, _ixfPrintable(pcolOut->pcharName).c_str(), "IXF");
}

[[nodiscard]] uint32_t _ixfRefuseParameter(const char* pzcWhat)
{
    return orcFail(VRKUCIXF_RC_TOO_WIDE, vrku320e, pzcWhat);
}

uint16_t _ixfUcs2(uint16_t usCcsid)
{
    return usCcsid == 13488 || usCcsid == 1202 ? IXF_CCSID_UCS2 : usCcsid;
}

std::vector<vrktask*> _ixfColumns(vrktask* ptaskSelect)
{
    std::vector<vrktask*> v;
    ochaine* pchaine = vrktaskGetSubTasks(ptaskSelect);
    if (pchaine != nullptr)
        for (auto* ptask = static_cast<vrktask*>(pchaine->pitemTop); ptask != nullptr; ptask = ptask->next)
            v.push_back(ptask);
    return v;
}

} // namespace

bool vrkucixfEndsRecord(uint32_t ulSourceType, uint32_t ulOutputType)
{
    // A LOB written as a file reference has a field of fixed width.
    if ((ulOutputType & (VRKUCORE_OUT_PACKED | VRKUCORE_OUT_LLS)) == VRKUCORE_OUT_PACKED)
        return false;
    switch (ulSourceType & 0xFF) {
    case VRKUCORE_T_LONGVARCHAR:
    case VRKUCORE_T_LONGVARGRAPHIC:
    case VRKUCORE_T_BLOB:
    case VRKUCORE_T_CLOB:
    case VRKUCORE_T_DBCLOB: return true;
    case VRKUCORE_T_VARCHAR:
    case VRKUCORE_T_VARGRAPHIC:
    case VRKUCORE_T_VARCHAR_EXPR:
    case VRKUCORE_T_VARGRAPHIC_EXPR: return (ulOutputType & VRKUCORE_OUT_VARIANT) != 0;
    default: return false;
    }
}

// ---------------------------------------------------------------------------
// Heading records

// The H record; the clock is read once, so every file of the SELECT carries
// the same one.
static void _vrkucixfWriteHeaderRecord(vrktask* ptaskSelect, std::string& str, int64_t llColumns)
{
    std::time_t t = std::time(nullptr);
    std::tm tmLocal{};
    localtime_r(&t, &tmLocal);
    char acDate[16], acTime[16];
    if (std::strftime(acDate, sizeof acDate, "%Y%m%d", &tmLocal) != 8)
        std::snprintf(acDate, sizeof acDate, "00000000");
    if (std::strftime(acTime, sizeof acTime, "%H%M%S", &tmLocal) != 6)
        std::snprintf(acTime, sizeof acTime, "000000");
    vrkatom* patomCcsid = vrktaskDetermineAtom(ptaskSelect, _ixfName(TOKEN_CCSID));
    OASSERT("CCSID Missing" && patomCcsid != NULL);
    str.append("000051HIXF0002DB2    02.00");
    str.append(acDate, 8);
    str.append(acTime, 6);
    _ixfNumber(str, llColumns + 2, 5);
    _ixfNumber(str, patomCcsid->value.aus[0], 5);
    _ixfNumber(str, _ixfUcs2(patomCcsid->value.aus[2]), 5);
    str.append("  ");
}

static void _vrkucixfWriteTableRecord(const ochar* pcharName, const ochar* pcharQualifier, std::string& str,
                                      int64_t llColumns)
{
    int iName = _ixfTextLen(pcharName), iQualifier = _ixfTextLen(pcharQualifier);
    str.append("001604T");
    _ixfNumber(str, iName, 3);
    _ixfText(str, iName > 0 ? ocharGetBuffer(pcharName) : "", iName, 256, ' ');
    _ixfNumber(str, iQualifier, 3);
    _ixfText(str, iQualifier > 0 ? ocharGetBuffer(pcharQualifier) : "", iQualifier, 256, ' ');
    str.append("ZAL UNLOAD  CMPC   I");
    _ixfNumber(str, llColumns, 5);
    str.append(32, ' ');
    str.append(4 * 257, '\0');
}

// The two code-page fields of a C record, by the column's character class.
// Dates and times are character data of the SELECT's single-byte code page,
// whether the catalog or DB2's description gave the column.
static void _vrkucixfFillCcsid(const VRKCOL* pcolOut, std::string& str, uint16_t usSelectSbcs)
{
    uint16_t usSbcs = pcolOut->usCcsid, usDbcs = 0;
    uint32_t ulType = pcolOut->ulType & 0xFF;
    if (ulType == VRKUCORE_T_DATE || ulType == VRKUCORE_T_TIME || ulType == VRKUCORE_T_TIMESTAMP) {
        _ixfNumber(str, usSelectSbcs, 5);
        str.append("00000");
    } else if (pcolOut->usFlags & (COL_SBCS | COL_VBCS)) {
        // A code page that no table splits stays whole.
        if (ocnvftDecomposeMixed(pcolOut->usCcsid, &usSbcs, &usDbcs) != 0 || usSbcs == 0)
            usSbcs = pcolOut->usCcsid;
        _ixfNumber(str, usSbcs, 5);
        str.append("00000");
    } else if (pcolOut->usFlags & COL_DBCS) {
        usDbcs = 0;
        if (ocnvftDecomposeMixed(pcolOut->usCcsid, &usSbcs, &usDbcs) != 0 || usDbcs == 0)
            usDbcs = pcolOut->usCcsid;
        str.append("00000");
        _ixfNumber(str, _ixfUcs2(usDbcs), 5);
    } else {
        str.append("0000000000");
    }
}

// The C record of one output column at D record *piRecord, position
// *pllPosition; both then move past the column. The numbers were checked.
static void _vrkucixfWriteColRecord(vrktask* ptaskEcs, std::string& str, int* piRecord, int64_t* pllPosition)
{
    _ixfEcs e = _ixfEcsOf(ptaskEcs);
    _ixfLayout l = _ixfLayoutOf(e.pcolSource, e.pcolOut);
    const VRKCOL* pcol = e.pcolOut;
    int iName = _ixfTextLen(pcol->pcharName), iDefault = _ixfTextLen(pcol->pcharDefaultText);
    bool boNull = (pcol->usFlags & COL_NULL) != 0;
    str.append("000872C");
    _ixfNumber(str, iName, 3);
    _ixfText(str, iName > 0 ? ocharGetBuffer(pcol->pcharName) : "", iName, 256, ' ');
    str.push_back(boNull ? 'Y' : 'N');
    str.push_back(pcol->pcharDefaultText != nullptr ? 'Y' : 'N');
    str.append("YN R");
    str.append(l.pzcSqlType, 3);
    vrkatom* patomCcsid = vrktaskDetermineAtom(ptaskEcs, _ixfName(TOKEN_CCSID));
    _vrkucixfFillCcsid(pcol, str, patomCcsid != nullptr ? patomCcsid->value.aus[0] : 0);
    if (l.iPrecision >= 0) {
        _ixfNumber(str, l.iPrecision, 3);
        _ixfNumber(str, l.iScale, 2);
    } else if (l.llDataLength >= 0)
        _ixfNumber(str, l.llDataLength, 5);
    else
        str.append(5, ' ');
    _ixfNumber(str, *piRecord, 3);
    _ixfNumber(str, *pllPosition, 6);
    str.append(30, ' ');
    if (l.boLobLength)
        _ixfNumber(str, std::max<int64_t>(pcol->iLength, 0), 20);
    else
        str.append(20, '0');
    str.append(3 + 256, '0');
    _ixfNumber(str, iDefault, 3);
    // A default's text is followed by blanks, a field without one is zeros.
    _ixfText(str, iDefault > 0 ? ocharGetBuffer(pcol->pcharDefaultText) : "", iDefault, 254,
             pcol->pcharDefaultText != nullptr ? ' ' : '0');
    str.append(13, '0');
    if (l.boEnds) {
        ++*piRecord;
        *pllPosition = 1;
    } else
        *pllPosition += l.llWidth + (boNull ? 2 : 0);
}

// Every number the records will hold fits its field: names and defaults,
// counts, D-record numbers, positions, data lengths and the longest record a
// row can make. 0, or VRKUCIXF_RC_TOO_WIDE after a message.
[[nodiscard]] static uint32_t _ixfCheckFit(const std::vector<vrktask*>& vcol, const ochar* pcharName,
                                           const ochar* pcharQualifier)
{
    if (_ixfTextLen(pcharName) > 256)
        return _ixfRefuseParameter("TBNAME");
    if (_ixfTextLen(pcharQualifier) > 256)
        return _ixfRefuseParameter("TBQUALIFIER");
    if (static_cast<int64_t>(vcol.size()) + 2 > 99999)
        return _ixfRefuseParameter("SELECT");
    int iRecord = 1;
    int64_t llRecord = IXF_D_FIXED; // bytes after the length field of the current record
    for (size_t i = 0; i < vcol.size(); i++) {
        _ixfEcs e = _ixfEcsOf(vcol[i]);
        _ixfLayout l = _ixfLayoutOf(e.pcolSource, e.pcolOut);
        const VRKCOL* pcol = e.pcolOut;
        int64_t llField = l.llWidth + ((pcol->usFlags & COL_NULL) ? 2 : 0);
        if (!l.boKnown || _ixfTextLen(pcol->pcharName) > 256 || _ixfTextLen(pcol->pcharDefaultText) > 254 ||
            l.llDataLength > 99999 || l.iPrecision > 999 || l.iScale > 99 || iRecord > IXF_RECORD_COUNT_MAX ||
            llRecord - IXF_D_FIXED + 1 > IXF_RECORD_MAX || llRecord + llField > IXF_RECORD_MAX)
            return _ixfRefuseColumn(pcol);
        llRecord += llField;
        if (l.boEnds && i + 1 < vcol.size()) {
            iRecord++;
            llRecord = IXF_D_FIXED;
        }
    }
    return 0;
}

uint32_t vrkucixfWriteHeader(vrktask* ptaskSelect)
{
    OASSERT(ptaskSelect != NULL);
    std::vector<vrktask*> vcol = _ixfColumns(ptaskSelect);
    vrkatom* patomName = vrktaskDetermineAtom(ptaskSelect, _ixfName(TOKEN_TBNAME));
    vrkatom* patomQualifier = vrktaskDetermineAtom(ptaskSelect, _ixfName(TOKEN_TBQUALIFIER));
    const ochar* pcharName = patomName != nullptr ? patomName->value.pchar : nullptr;
    const ochar* pcharQualifier = patomQualifier != nullptr ? patomQualifier->value.pchar : nullptr;
    uint32_t ulRc = _ixfCheckFit(vcol, pcharName, pcharQualifier);
    if (ulRc != 0)
        return ulRc;

    auto llColumns = static_cast<int64_t>(vcol.size());
    std::string str;
    str.reserve(static_cast<size_t>(IXF_H_LENGTH + IXF_T_LENGTH + IXF_C_LENGTH * llColumns));
    _vrkucixfWriteHeaderRecord(ptaskSelect, str, llColumns);
    _vrkucixfWriteTableRecord(pcharName, pcharQualifier, str, llColumns);
    int iRecord = 1;
    int64_t llPosition = 1;
    for (vrktask* ptaskEcs : vcol)
        _vrkucixfWriteColRecord(ptaskEcs, str, &iRecord, &llPosition);
    OASSERT(str.size() == static_cast<size_t>(IXF_H_LENGTH + IXF_T_LENGTH + IXF_C_LENGTH * llColumns));

    ochar* pcharHeader = ocharCreateFromFixed(str.data(), static_cast<int>(str.size()), 850);
    vrkatom* patom =
        pcharHeader != nullptr ? vrkatomCreateChar(_ixfName(TOKEN_HEADER_IXF), pcharHeader, nullptr, nullptr) : nullptr;
    if (patom == nullptr) {
        ocharDestroy(pcharHeader);
        return orcNoMemory(VRKUCIXF_RC_NO_MEMORY, "WRITING A PC/IXF HEADER");
    }
    vrkatomDestroy(vrktaskRemoveAtom(ptaskSelect, _ixfName(TOKEN_HEADER_IXF)));
    if (vrktaskAddAtom(ptaskSelect, patom) != 0) {
        vrkatomDestroy(patom);
        return orcNoMemory(VRKUCIXF_RC_NO_MEMORY, "WRITING A PC/IXF HEADER");
    }
    return 0;
}

ochar* vrkucixfTrailer(const ochar* pcharHeader, bool* pboNoMemory) noexcept
{
    *pboNoMemory = false;
    // "000051HIXF0002DB2    02.00", then the date and time, 14 digits.
    constexpr int iStamp = 26;
    if (pcharHeader == nullptr || pcharHeader->iSizeUsed < iStamp + 14 ||
        std::memcmp(ocharGetBuffer(pcharHeader), "000051HIXF", 10) != 0)
        return nullptr;
    char ac[34];
    std::memcpy(ac, "000028ADB2    02.00E", 20);
    std::memcpy(ac + 20, ocharGetBuffer(pcharHeader) + iStamp, 14);
    ochar* pchar = ocharCreateFromFixed(ac, static_cast<int>(sizeof ac), 850);
    *pboNoMemory = pchar == nullptr;
    return pchar;
}

// ---------------------------------------------------------------------------
// D-record pseudo columns

// Sets *piFlag when the column closes its D record.
static void _vrkucixfDetectionChangementColonne(vrktask* ptaskEcs, int* piFlag)
{
    vrkatom* patomSource = vrktaskGetAtom(ptaskEcs, _ixfName(TOKEN_SOURCECOL));
    vrkatom* patomCol = vrktaskGetAtom(ptaskEcs, _ixfName(TOKEN_COL));
    OASSERT("COL_PM Missing" && patomSource != NULL && patomCol != NULL);
    if (vrkucixfEndsRecord(patomSource->value.pcol->ulType, patomCol->value.pcol->ulType))
        *piFlag = 1;
}

// A pseudo column: a constant source column of type ulType, its IXF output
// column and a descriptor that keeps the constant text.
static vrktask* _ixfPseudoColumn(const std::string& strText, uint32_t ulType, bool boFetched, int32_t iHeaderColumn)
{
    ochar* pcharText = ocharCreateFromFixed(strText.data(), static_cast<int>(strText.size()), 850);
    VRKNODE* pnode = pcharText != nullptr ? vrknodeCreateLitteral(pcharText, nullptr, nullptr) : nullptr;
    VRKCOL* pcolSource = pnode != nullptr ? vrkcolCreate(nullptr, 0, pnode, COL_SBCS) : nullptr;
    if (pcolSource == nullptr)
        vrknodeDestroy(pnode);
    else {
        // A SELECT run through SQL marks its input codes, the pseudo columns' too.
        pcolSource->ulType = ulType | (boFetched ? VRKUCORE_IN_FETCHED : 0u);
        pcolSource->ulSubType = static_cast<uint32_t>(strText.size());
        pcolSource->iLength = static_cast<int32_t>(strText.size());
        pcolSource->usCcsid = 850;
    }
    VRKCOL* pcolOut = pcolSource != nullptr ? vrkcolClone(pcolSource) : nullptr;
    vrkucoreData* pucoreData = vrkucoreDataCreate();
    vrktask* ptaskEcs = vrktaskCreateNamed(_ixfName(TOKEN_ECSTASK));
    vrkatom* apatom[3] = {};
    if (pcolOut != nullptr && pucoreData != nullptr && ptaskEcs != nullptr) {
        pcolOut->ulType = VRKUCORE_OUT_IXF;
        pucoreData->pcolOut = pcolOut;
        pucoreData->ulKey = pcolSource->ulType << 16 | VRKUCORE_OUT_IXF;
        pucoreData->iHeaderColumn = iHeaderColumn;
        pucoreData->pcharConstant = ulType == VRKUCORE_T_IXF_HEADER ? ocharClone(pcharText) : nullptr;
        if (ulType != VRKUCORE_T_IXF_HEADER || pucoreData->pcharConstant != nullptr) {
            apatom[0] = vrkatomCreate(_ixfName(TOKEN_SOURCECOL), AT_VRKCOL, 0, reinterpret_cast<uintptr_t>(pcolSource),
                                      nullptr, nullptr);
            apatom[1] = vrkatomCreate(_ixfName(TOKEN_COL), AT_VRKCOL, 0, reinterpret_cast<uintptr_t>(pcolOut), nullptr,
                                      nullptr);
            apatom[2] = vrkatomCreate(_ixfName(TOKEN_COREDATA), AT_UCOREDATA, 0,
                                      reinterpret_cast<uintptr_t>(pucoreData), nullptr, nullptr);
        }
    }
    ocharDestroy(pcharText);
    if (apatom[0] == nullptr || apatom[1] == nullptr || apatom[2] == nullptr) {
        // Each value goes with its atom where one was made, else on its own.
        if (apatom[0] != nullptr)
            vrkatomDestroy(apatom[0]);
        else
            vrkcolDestroy(pcolSource);
        if (apatom[1] != nullptr)
            vrkatomDestroy(apatom[1]);
        else
            vrkcolDestroy(pcolOut);
        if (apatom[2] != nullptr)
            vrkatomDestroy(apatom[2]);
        else
            vrkucoreDataDestroy(pucoreData);
        if (ptaskEcs != nullptr)
            vrktaskDestroy(ptaskEcs);
        return nullptr;
    }
    for (size_t i = 0; i < std::size(apatom); i++)
        if (vrktaskAddAtom(ptaskEcs, apatom[i]) != 0) {
            // The task holds those added before; this one and the rest are still here.
            for (size_t j = i; j < std::size(apatom); j++)
                vrkatomDestroy(apatom[j]);
            vrktaskDestroy(ptaskEcs);
            return nullptr;
        }
    return ptaskEcs;
}

// The header column of D record iRecord: "D", the number, four blanks.
static vrktask* _vrkucixfCreateColForRecordHeader(vrktask* ptaskSelect, int iRecord)
{
    // Room for any int, although a record number has three digits.
    char ac[24];
    std::snprintf(ac, sizeof ac, "D%03d    ", iRecord);
    return _ixfPseudoColumn(std::string(ac, 8), VRKUCORE_T_IXF_HEADER, !vrktaskIsNativeSelect(ptaskSelect), 0);
}

// The end column of the record whose header is output column iHeaderColumn.
static vrktask* _vrkucixfCreateColForRecordEnd(vrktask* ptaskSelect, int32_t iHeaderColumn)
{
    return _ixfPseudoColumn(std::string(6, ' '), VRKUCORE_T_IXF_END, !vrktaskIsNativeSelect(ptaskSelect),
                            iHeaderColumn);
}

uint32_t vrkucixfAddVirtualCol(vrktask* ptaskSelect)
{
    OASSERT(ptaskSelect != NULL);
    ochaine* pchaine = vrktaskGetSubTasks(ptaskSelect);
    if (pchaine == nullptr || pchaine->pitemTop == nullptr)
        return 0;
    std::vector<vrktask*> vcol = _ixfColumns(ptaskSelect);
    // The new order: header, the record's columns, end; for every record.
    std::vector<vrktask*> vnew;
    vnew.reserve(vcol.size() + 2 * vcol.size() + 2);
    uint32_t ulRc = 0;
    int iRecord = 1, iFlag = 0;
    int32_t iHeader = 0;
    auto add = [&](vrktask* ptask) {
        if (ptask == nullptr)
            ulRc = orcNoMemory(VRKUCIXF_RC_NO_MEMORY, "ADDING THE RECORD COLUMNS OF A PC/IXF FILE");
        else
            vnew.push_back(ptask);
    };
    add(_vrkucixfCreateColForRecordHeader(ptaskSelect, iRecord));
    for (size_t i = 0; i < vcol.size() && ulRc == 0; i++) {
        if (iFlag) {
            add(_vrkucixfCreateColForRecordEnd(ptaskSelect, iHeader));
            iHeader = static_cast<int32_t>(vnew.size());
            add(_vrkucixfCreateColForRecordHeader(ptaskSelect, ++iRecord));
            iFlag = 0;
        }
        vnew.push_back(vcol[i]);
        _vrkucixfDetectionChangementColonne(vcol[i], &iFlag);
    }
    if (ulRc == 0)
        add(_vrkucixfCreateColForRecordEnd(ptaskSelect, iHeader));
    if (ulRc != 0) {
        // The chain keeps the columns it had; the new pseudo columns go.
        for (vrktask* ptask : vnew)
            if (std::find(vcol.begin(), vcol.end(), ptask) == vcol.end())
                vrktaskDestroy(ptask);
        return ulRc;
    }
    while (ochaineRemoveTopItem(pchaine) != nullptr) {
    }
    for (vrktask* ptask : vnew) {
        ochaineAppend(pchaine, ptask);
        ptask->ptaskOwner = ptaskSelect;
    }
    return 0;
}
