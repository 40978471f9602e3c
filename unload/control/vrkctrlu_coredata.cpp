// Conversion descriptors of a SELECT's output columns, built at the end of its
// format step from the columns' output codes and the options: field syntax
// (separator, delimiter, decimal point, sign, indicator texts and places, pad,
// NULL default), date and time templates, and the code-page converters of
// each column. Also the record-end pseudo column of formats with a CR option.
#include "vrkctrl_int.h"

#include "oassert.h"
#include "ofail.h"
#include "ochaine.h"
#include "ochar.h"
#include "ocnvft.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "osysibm.h"
#include "vrk3sqlcat.h"
#include "vrk3udb.h"
#include "vrkatom.h"
#include "vrkcol.h"
#include "vrknode.h"
#include "vrktask.h"
#include "vrkucore.h"

#include <algorithm>
#include <string>

OMSGS_MODULE("$CTRLU", "$CTRLUD");

namespace {

constexpr int32_t CTRL_WORK_MAX = 32700;
// Reasons of VRKU456E.
constexpr int CTRL_REASON_DELIM = 1;
constexpr int CTRL_REASON_SEP = 2;
constexpr int CTRL_REASON_DECIMAL = 3;

bool _ctrlConvertible(uint16_t usIn, uint16_t usOut)
{
    return usIn != 0 && usOut != 0 && usIn != 0xFFFF && usIn != 0xFFFE && usOut != 0xFFFF && usOut != 0xFFFE &&
           usIn != usOut;
}

bool _ctrlIsClass(uint16_t usCcsid, unsigned int uiBits)
{
    return (ocharGetFlagCcsid(usCcsid) & uiBits) == uiBits;
}

// The converters of the descriptor's CCSIDs, or none and VRKU361W: the
// column is then written as it is stored, which the run's return code shows.
[[nodiscard]] uint32_t _ctrlOpenOrWarn(vrkucoreData* pucoreData, const std::string& strColumn)
{
    // A column written as stored keeps its width: a converter that opened for
    // one side only must not widen the fields and the LOAD positions.
    int16_t sCharSize = pucoreData->sCharSize;
    uint32_t ulRc = _vrkcontrolUdbOpenConverters(pucoreData);
    if (ulRc == 0)
        return 0;
    pucoreData->sCharSize = sCharSize;
    for (UConverter** ppconv : {&pucoreData->pconvIn, &pucoreData->pconvOut})
        if (*ppconv != nullptr) {
            ucnv_close(*ppconv);
            *ppconv = nullptr;
        }
    // Memory that ran out is no converter missing: the column would be written unconverted.
    if (ulRc != VRKCONTROL_RC_CONVERTER)
        return ulRc;
    return orcFail(VRKCONTROL_RC_NOT_CONVERTED, vrku361w, strColumn.c_str());
}

// A copy of the option's text converted to the CCSID.
bool _ctrlConvertedCopy(ochar* pcharTarget, const ochar* pcharSource, uint16_t usCcsid)
{
    if (ocharInitCopy(pcharTarget, pcharSource) != 0)
        return false;
    // A delimiter left in its own code page would be written as the wrong byte.
    return usCcsid == 0 || usCcsid == pcharTarget->usCCSID || ocharConvert(pcharTarget, usCcsid) == 0;
}

// Width of the value before an indicator placed after it.
int32_t _ctrlValueWidth(const vrkucoreData* pucoreData, const VRKCOL* pcolSource, const VRKCOL* pcolOut,
                        uint32_t ulFormat)
{
    int32_t iLen = pcolOut->iLength;
    int32_t iChar = pucoreData->sCharSize;
    bool boAsc = ulFormat == VRKUCORE_OUT_ASC;
    bool boBinary = (pcolOut->ulType & VRKUCORE_OUT_VARIANT) != 0;
    int32_t iWidth = 0;
    switch (pcolSource->ulType & 0xFF) {
    case OSYSIBM_SMALLINT: iWidth = boAsc && boBinary ? 2 : iLen; break;
    case OSYSIBM_INTEGER:
    case OSYSIBM_FLOAT: iWidth = boAsc && boBinary ? 4 : iLen; break;
    case OSYSIBM_DOUBLE:
    case OSYSIBM_BIGINT: iWidth = boAsc && boBinary ? 8 : iLen; break;
    case OSYSIBM_DECIMAL:
        iWidth = !boAsc ? iLen
                        : ((pcolOut->ulType & VRKUCORE_OUT_PACKED) ? iLen / 2 + 1
                                                                   : iLen + pucoreData->charDecimal.iSizeUsed + 1);
        break;
    case OSYSIBM_CHAR: iWidth = iChar * iLen; break;
    case OSYSIBM_VARCHAR:
    case OSYSIBM_LONGVARCHAR: iWidth = iChar * iLen + (boAsc ? 0 : 2); break;
    case OSYSIBM_GRAPHIC: iWidth = boAsc ? iLen : iChar * iLen; break;
    case OSYSIBM_VARGRAPHIC:
    case OSYSIBM_LONGVARGRAPHIC: iWidth = boAsc ? iLen : iChar * iLen + 2; break;
    case OSYSIBM_DBCLOB: iWidth = boAsc ? iLen : 0; break;
    // A LOB in a file of its own leaves its file name, in a field of iLen bytes.
    case OSYSIBM_BLOB:
    case OSYSIBM_CLOB: iWidth = !boAsc ? 0 : (pcolOut->ulType & VRKUCORE_OUT_PACKED) ? iLen : iChar * iLen; break;
    case OSYSIBM_DATE:
    case OSYSIBM_TIME:
    case OSYSIBM_TIMESTAMP: iWidth = pucoreData->sTemplateLen; break;
    default: break;
    }
    // Converted long values take up to three times 32,700 bytes: an indicator
    // after them lies past what 16 bits reach.
    return std::max(iWidth, 0);
}

} // namespace

uint32_t _vrkcontrolUdbOpenConverters(vrkucoreData* pucoreData)
{
    if (pucoreData->usCcsidIn == OCNVFT_CCSID_UTF16)
        OMSGS_TRACE("Bypass from converter: Source is already in UTF16\n");
    if (pucoreData->usCcsidOut == OCNVFT_CCSID_UTF16)
        OMSGS_TRACE("Bypass from converter: target is UTF16\n");
    uint16_t usFailed = 0;
    uint32_t ulRc = vrkucoreDataOpenConverters(pucoreData, &usFailed);
    if (ulRc != VRKUCORE_E_OPEN)
        return ulRc;
    return orcFail(VRKCONTROL_RC_CONVERTER, vrku360e, usFailed);
}

namespace {

// One output column's share of the descriptor being built.
struct _ctrlColumnCore
{
    vrktask* ptaskEcs;
    VRKCOL* pcolSource;
    VRKCOL* pcolOut;
    vrkucoreData* pucoreData;
    uint32_t ulFormat;
    uint32_t ulType;
    // The output's mixed CCSID, which option characters are converted to.
    uint16_t usMixed;
    bool boDateTime;
};

[[nodiscard]] uint32_t _ctrlRefuse(int iReason)
{
    return orcFail(VRKCONTROL_RC_DELIMITED, vrku456e, iReason);
}

// The converters write one byte of the decimal point: any other length is
// refused here rather than cut in every record.
[[nodiscard]] uint32_t _ctrlCoreDecimalPoint(const _ctrlColumnCore& core)
{
    vrkatom* patomDecimal = vrktaskInheritedAtom(core.ptaskEcs, TOKEN_DECIMAL);
    if (patomDecimal == nullptr)
        return 0;
    if (patomDecimal->value.pchar == nullptr || patomDecimal->value.pchar->iSizeUsed != 1)
        return _ctrlRefuse(CTRL_REASON_DECIMAL);
    ocharDelete(&core.pucoreData->charDecimal);
    if (ocharInitCopy(&core.pucoreData->charDecimal, patomDecimal->value.pchar) != 0)
        return orcNoMemory(VRKCONTROL_RC_CONVERTER, "PREPARING THE DECIMAL POINT");
    return 0;
}

// The code pages of the column and their converters: 0, or the warning of a
// column written as it is stored.
[[nodiscard]] uint32_t _ctrlCoreCodePages(const _ctrlColumnCore& core, const std::string& strName)
{
    vrkucoreData* pucoreData = core.pucoreData;
    pucoreData->usCcsidIn = core.pcolSource->usCcsid;
    pucoreData->usCcsidOut = core.pcolOut->usCcsid;
    pucoreData->sCharSize = _ctrlIsClass(core.pcolOut->usCcsid, OCHAR_F_DBCS) ? 2 : 1;
    // A column that DB2 sends in the output's code page but whose pages hold
    // another is converted by the native unload, whose fields then take the
    // output's widest characters: the same fields here, through a converter
    // that changes no byte. IXF converts nothing: its columns name the code
    // page their values come in, and the flag of a converted column would
    // make its varying fields end their D records.
    bool boStoredElsewhere = core.ulFormat != VRKUCORE_OUT_IXF && core.pcolSource->usCcsidStored != 0 &&
                             pucoreData->usCcsidIn == pucoreData->usCcsidOut &&
                             _ctrlConvertible(core.pcolSource->usCcsidStored, pucoreData->usCcsidOut);
    uint32_t ulRc = 0;
    if (core.ulFormat == VRKUCORE_OUT_TIA && core.boDateTime) {
        if (_ctrlIsClass(core.usMixed, OCHAR_F_EBCDIC))
            core.pcolOut->ulType |= VRKUCORE_OUT_VARIANT;
    } else if (_ctrlConvertible(pucoreData->usCcsidIn, pucoreData->usCcsidOut) || boStoredElsewhere) {
        ulRc = _ctrlOpenOrWarn(pucoreData, strName);
        if (pucoreData->pconvIn != nullptr || pucoreData->pconvOut != nullptr)
            core.pcolOut->ulType |= VRKUCORE_OUT_VARIANT;
    }
    return ulRc;
}

// The string delimiter: one byte in the output's code page.
[[nodiscard]] uint32_t _ctrlCoreDelimiter(const _ctrlColumnCore& core)
{
    vrkatom* patomDelim = vrktaskInheritedAtom(core.ptaskEcs, TOKEN_DELIM);
    if (patomDelim == nullptr)
        return 0;
    vrkucoreData* pucoreData = core.pucoreData;
    ocharDelete(&pucoreData->charDelim);
    if (!_ctrlConvertedCopy(&pucoreData->charDelim, patomDelim->value.pchar, core.usMixed) ||
        pucoreData->charDelim.iSizeUsed != 1)
        return _ctrlRefuse(CTRL_REASON_DELIM);
    pucoreData->cDelim = ocharGetBuffer(&pucoreData->charDelim)[0];
    return 0;
}

// ASC: a graphic field holds its characters at the output's width, in an
// even number of bytes; a DBCLOB in a file of its own holds the file's name.
void _ctrlCoreAscWidth(const _ctrlColumnCore& core)
{
    uint32_t ulType = core.ulType;
    if (core.ulFormat != VRKUCORE_OUT_ASC ||
        !(ulType == OSYSIBM_GRAPHIC || ulType == OSYSIBM_VARGRAPHIC || ulType == OSYSIBM_LONGVARGRAPHIC ||
          ulType == OSYSIBM_DBCLOB) ||
        (ulType == OSYSIBM_DBCLOB && (core.pcolOut->ulType & VRKUCORE_OUT_PACKED)))
        return;
    core.pcolOut->iLength *= core.pucoreData->sCharSize;
    if (core.pcolOut->iLength % 2 != 0)
        core.pcolOut->iLength++;
}

// The written form of a date, time or timestamp (its template and width) or
// of a decimal's plus sign.
[[nodiscard]] uint32_t _ctrlCoreValueForm(const _ctrlColumnCore& core)
{
    vrkucoreData* pucoreData = core.pucoreData;
    if (core.boDateTime) {
        vrkatom* patomDateDelim = vrktaskInheritedAtom(core.ptaskEcs, TOKEN_DATEDELIM);
        vrkatom* patomTimeDelim = vrktaskInheritedAtom(core.ptaskEcs, TOKEN_TIMEDELIM);
        const ochar* pcharDateDelim = patomDateDelim != nullptr ? patomDateDelim->value.pchar : nullptr;
        const ochar* pcharTimeDelim = patomTimeDelim != nullptr ? patomTimeDelim->value.pchar : nullptr;
        uint32_t ulTemplate =
            core.ulType == OSYSIBM_DATE ? _vrkcontrolUdbDateTemplate(pucoreData, core.ptaskEcs, pcharDateDelim)
            : core.ulType == OSYSIBM_TIME
                ? _vrkcontrolUdbTimeTemplate(pucoreData, core.ptaskEcs, pcharTimeDelim)
                : _vrkcontrolUdbTimestampTemplate(pucoreData, core.ptaskEcs, pcharDateDelim, pcharTimeDelim);
        if (ulTemplate != 0)
            return ulTemplate;
        core.pcolOut->iLength = pucoreData->sTemplateLen;
        return 0;
    }
    if (core.ulType != OSYSIBM_DECIMAL)
        return 0;
    vrkatom* patomBlank = vrktaskInheritedAtom(core.ptaskEcs, TOKEN_DECPLUSBLANK);
    OASSERT(patomBlank != NULL);
    ocharDelete(&pucoreData->charSignPlus);
    if (ocharInitFromFixed(&pucoreData->charSignPlus, patomBlank->value.i == 1 ? " " : "+", 1, OCHAR_CCSID_850) != 0)
        return orcNoMemory(VRKCONTROL_RC_CONVERTER, "PREPARING THE PLUS SIGN");
    return 0;
}

void _ctrlCoreTextFlags(const _ctrlColumnCore& core)
{
    vrkucoreData* pucoreData = core.pucoreData;
    uint32_t ulType = core.ulType;
    // Text that no converter passes through (numbers, dates, times, the names
    // of LOB files) takes the record's EBCDIC too, so one code page reads the
    // whole file.
    bool boLobFile = (ulType == OSYSIBM_BLOB || ulType == OSYSIBM_CLOB || ulType == OSYSIBM_DBCLOB) &&
                     (core.pcolOut->ulType & VRKUCORE_OUT_PACKED) != 0;
    bool boText = (ulType >= OSYSIBM_SMALLINT && ulType <= OSYSIBM_BIGINT) || core.boDateTime || boLobFile;
    if ((core.ulFormat == VRKUCORE_OUT_DELIMITED || core.ulFormat == VRKUCORE_OUT_ASC) && boText &&
        _ctrlIsClass(core.usMixed, OCHAR_F_EBCDIC))
        pucoreData->ulCoreFlags |= VRKUCORE_F_EBCDIC;
    else
        pucoreData->ulCoreFlags &= ~VRKUCORE_F_EBCDIC;
    // A name holds lowercase letters, which some EBCDIC code pages (930,
    // 5026) keep where others hold other characters.
    pucoreData->pucEbcdicText = boLobFile && (pucoreData->ulCoreFlags & VRKUCORE_F_EBCDIC) != 0
                                    ? vrkucoreEbcdicTextTable(core.usMixed)
                                    : nullptr;

    if (core.pcolSource->pcharDefault != nullptr)
        pucoreData->ulCoreFlags |= VRKUCORE_F_DEFAULT;
    else
        pucoreData->ulCoreFlags &= ~VRKUCORE_F_DEFAULT;
}

// ASC and DSNTIAUL: the value a NULL of a nullable column is written as, its
// default or the type's. One that memory kept from being made would write
// every NULL of the column as blanks.
[[nodiscard]] uint32_t _ctrlCoreFixedNullDefault(const _ctrlColumnCore& core)
{
    const VRKCOL* pcolSource = core.pcolSource;
    if (!(pcolSource->usFlags & COL_NULL) || (core.ulFormat != VRKUCORE_OUT_ASC && core.ulFormat != VRKUCORE_OUT_TIA))
        return 0;
    vrkucoreData* pucoreData = core.pucoreData;
    ocharDestroy(pucoreData->pcharNullDefault);
    bool boNoMemory = false;
    if (pcolSource->pcharDefault != nullptr) {
        ochar* pchar = ocharClone(pcolSource->pcharDefault);
        pucoreData->pcharNullDefault = pchar;
        boNoMemory = pchar == nullptr;
        // The catalog keeps a default in the code page the column's pages
        // hold; the converter takes it as a value of the column, which a row
        // fetched through SQL brings in another.
        if (pchar != nullptr && _ctrlConvertible(pchar->usCCSID, pcolSource->usCcsid) &&
            (ocharGetFlagCcsid(pchar->usCCSID) & (OCHAR_F_SBCS | OCHAR_F_DBCS | OCHAR_F_VBCS)) != 0) {
            int iRc = ocharConvert(pchar, pcolSource->usCcsid);
            boNoMemory = iRc == OCHAR_RC_NO_MEMORY;
            if (iRc != 0 && !boNoMemory)
                return orcFail(VRKCONTROL_RC_NOT_CONVERTED, vrku361w, ctrlText(core.pcolOut->pcharName).c_str());
        }
    } else {
        bool boDecimal = core.ulType == OSYSIBM_DECIMAL;
        auto sLength = static_cast<int16_t>(boDecimal ? (pcolSource->ulSubType >> 8) & 0xFF
                                                      : std::clamp(pcolSource->iLength, 0, 0x7FFF));
        auto sScale = static_cast<int16_t>(boDecimal ? pcolSource->ulSubType & 0xFF : 0);
        pucoreData->pcharNullDefault =
            sqlcatGetDefaultValue(static_cast<int32_t>(core.ulType), -1, "N", nullptr, sLength, sScale,
                                  pcolSource->usCcsid, pcolSource->usCcsid, &boNoMemory);
    }
    if (boNoMemory)
        return orcNoMemory(VRKCONTROL_RC_MEMORY, "PREPARING THE NULL DEFAULT OF A COLUMN");
    return 0;
}

// DEL: which types take the string delimiter (a NULL too, with NULLDELIM),
// and a separator before every field but the first.
void _ctrlCoreDelimitedFlags(const _ctrlColumnCore& core, int boFirst)
{
    vrkucoreData* pucoreData = core.pucoreData;
    constexpr uint32_t ulDelimFlags = VRKUCORE_F_DELIM | VRKUCORE_F_NULLDELIM;
    if (core.ulFormat != VRKUCORE_OUT_DELIMITED) {
        pucoreData->ulCoreFlags &= ~(ulDelimFlags | VRKUCORE_F_SEP);
        return;
    }
    switch (core.ulType) {
    case OSYSIBM_SMALLINT:
    case OSYSIBM_INTEGER:
    case OSYSIBM_DECIMAL:
    case OSYSIBM_DOUBLE:
    case OSYSIBM_FLOAT:
    case OSYSIBM_BIGINT:
    case OSYSIBM_DATE: pucoreData->ulCoreFlags &= ~ulDelimFlags; break;
    case OSYSIBM_CHAR:
    case OSYSIBM_VARCHAR:
    case OSYSIBM_LONGVARCHAR:
    case OSYSIBM_TIME:
    case OSYSIBM_TIMESTAMP:
    case OSYSIBM_GRAPHIC:
    case OSYSIBM_VARGRAPHIC:
    case OSYSIBM_LONGVARGRAPHIC:
    case OSYSIBM_BLOB:
    case OSYSIBM_CLOB:
    case OSYSIBM_DBCLOB:
        pucoreData->ulCoreFlags |= VRKUCORE_F_DELIM;
        if (vrktaskInheritedInt(core.ptaskEcs, TOKEN_NULLDELIM, 0) == 1)
            pucoreData->ulCoreFlags |= VRKUCORE_F_NULLDELIM;
        break;
    default: break;
    }
    if (boFirst)
        pucoreData->ulCoreFlags &= ~VRKUCORE_F_SEP;
    else
        pucoreData->ulCoreFlags |= VRKUCORE_F_SEP;
}

// The field separator: at most one byte in the output's code page.
[[nodiscard]] uint32_t _ctrlCoreSeparator(const _ctrlColumnCore& core)
{
    vrkatom* patomSep = vrktaskInheritedAtom(core.ptaskEcs, TOKEN_SEP);
    if (patomSep == nullptr)
        return 0;
    vrkucoreData* pucoreData = core.pucoreData;
    ocharDelete(&pucoreData->charSep);
    if (!_ctrlConvertedCopy(&pucoreData->charSep, patomSep->value.pchar, core.usMixed) ||
        pucoreData->charSep.iSizeUsed > 1)
        return _ctrlRefuse(CTRL_REASON_SEP);
    return 0;
}

// The NULL indicator's texts and, in ASC and DSNTIAUL, its place before or
// after the value.
[[nodiscard]] uint32_t _ctrlCoreIndicator(const _ctrlColumnCore& core)
{
    vrkucoreData* pucoreData = core.pucoreData;
    pucoreData->sNullIndPos = 0;
    pucoreData->sValuePos = 0;
    vrkatom* patomNull = vrktaskFindAtom(core.ptaskEcs, vrktaskTokenName(TOKEN_NULL));
    if (patomNull == nullptr)
        return 0;
    ocharDestroy(pucoreData->pcharNull);
    ocharDestroy(pucoreData->pcharNotNull);
    pucoreData->pcharNull = ocharClone(patomNull->value.apchar[0]);
    pucoreData->pcharNotNull = ocharClone(patomNull->value.apchar[1]);
    // A text that could not be copied would drop the column's indicator.
    if ((pucoreData->pcharNull == nullptr && patomNull->value.apchar[0] != nullptr) ||
        (pucoreData->pcharNotNull == nullptr && patomNull->value.apchar[1] != nullptr))
        return orcNoMemory(VRKCONTROL_RC_MEMORY, "PREPARING THE NULL INDICATOR OF A COLUMN");
    if (pucoreData->pcharNotNull == nullptr || (core.ulFormat != VRKUCORE_OUT_ASC && core.ulFormat != VRKUCORE_OUT_TIA))
        return 0;
    vrkatom* patomNullPos = vrktaskFindAtom(core.ptaskEcs, vrktaskTokenName(TOKEN_NULLPOS));
    OASSERT(patomNullPos != NULL);
    if (patomNullPos->value.i != EBCDIC_AFT)
        pucoreData->sValuePos = core.ulFormat == VRKUCORE_OUT_ASC ? vrkucoreIndicatorWidth(pucoreData)
                                                                  : pucoreData->pcharNotNull->iSizeUsed;
    else
        pucoreData->sNullIndPos = _ctrlValueWidth(pucoreData, core.pcolSource, core.pcolOut, core.ulFormat);
    return 0;
}

// The pad character in the output's code page.
[[nodiscard]] uint32_t _ctrlCorePad(const _ctrlColumnCore& core)
{
    vrkatom* patomPadding = vrktaskInheritedAtom(core.ptaskEcs, TOKEN_PADDING);
    if (patomPadding == nullptr || patomPadding->value.pchar == nullptr)
        return 0;
    const VRKCOL* pcolSource = core.pcolSource;
    const VRKCOL* pcolOut = core.pcolOut;
    uint32_t ulType = core.ulType;
    const ochar* pcharPadding = patomPadding->value.pchar;
    ochar charPad{};
    int iPad;
    // A column that DB2 sends in another code page than its pages' pads
    // with the blank of its pages, as read natively.
    uint16_t usPadSource = pcolSource->usCcsidStored != 0 ? pcolSource->usCcsidStored : pcolSource->usCcsid;
    // A binary ASC field pads with X'00' in every code page: a blank is a
    // byte of the value there, and STRIPTBLANKS would take the value's own.
    // An expression's result is text whatever code page it was given.
    bool boBinary = ulType == OSYSIBM_BLOB ||
                    ((ulType == OSYSIBM_CHAR || ulType == OSYSIBM_VARCHAR || ulType == OSYSIBM_LONGVARCHAR) &&
                     pcolSource->usCcsid == 0 && (pcolSource->usFlags & (COL_OPRT | COL_CSTE)) == 0);
    bool boAscBinary = core.ulFormat == VRKUCORE_OUT_ASC && boBinary;
    if (boAscBinary) {
        const char cZero = 0;
        iPad = ocharInitFromFixed(&charPad, &cZero, 1, pcharPadding->usCCSID);
    } else if (_ctrlIsClass(usPadSource, OCHAR_F_DBCS) && pcharPadding->iSizeUsed > 0 &&
               ocharGetBuffer(pcharPadding)[0] != 0) {
        // A double-byte column pads with a space of its own width.
        const char acIdeographic[] = {0x30, 0x00};
        const char acBlank[] = {0x00, 0x20};
        bool boUnicode = _ctrlIsClass(usPadSource, OCHAR_F_UNICODE);
        iPad = ocharInitFromFixed(&charPad, boUnicode ? acBlank : acIdeographic, 2, OCNVFT_CCSID_UTF16);
    } else {
        iPad = ocharInitCopy(&charPad, pcharPadding);
    }
    // A pad left in another code page would fill the field with wrong bytes.
    if (iPad == 0 && !boAscBinary && pcolOut->usCcsid != 0 && pcolOut->usCcsid != charPad.usCCSID) {
        iPad = ocharConvert(&charPad, pcolOut->usCcsid);
        // A column whose converter does not open is written unconverted
        // (VRKU361W), and its pad with it; only memory fails here.
        if (iPad != OCHAR_RC_NO_MEMORY)
            iPad = 0;
    }
    ocharDelete(&core.pucoreData->charPad);
    if (iPad == 0)
        iPad = ocharInitCopy(&core.pucoreData->charPad, &charPad);
    ocharDelete(&charPad);
    if (iPad != 0)
        return orcNoMemory(VRKCONTROL_RC_CONVERTER, "PREPARING THE PAD CHARACTER");
    return 0;
}

} // namespace

uint32_t _vrkcontrolUdbCreateEcsCoreData(vrkcontrol*, vrktask* ptaskEcs, int boFirst)
{
    vrkatom* patomSource = vrktaskOwnAtom(ptaskEcs, TOKEN_SOURCECOL);
    OASSERT("SOURCECOL_PM Missing" && patomSource != NULL);
    vrkatom* patomCol = vrktaskOwnAtom(ptaskEcs, TOKEN_COL);
    OASSERT("COL_KW Missing" && patomCol != NULL);
    vrkatom* patomCore = vrktaskOwnAtom(ptaskEcs, TOKEN_COREDATA);
    OASSERT(patomCore != NULL);
    VRKCOL* pcolSource = patomSource->value.pcol;
    VRKCOL* pcolOut = patomCol->value.pcol;
    uint32_t ulType = pcolSource->ulType & 0xFF;
    vrkatom* patomCcsid = vrktaskInheritedAtom(ptaskEcs, TOKEN_CCSID);
    const _ctrlColumnCore core = {ptaskEcs,
                                  pcolSource,
                                  pcolOut,
                                  patomCore->value.pcoreData,
                                  pcolOut->ulType & VRKUCORE_OUT_FORMAT,
                                  ulType,
                                  patomCcsid != nullptr ? patomCcsid->value.aus[1] : uint16_t{0},
                                  ulType == OSYSIBM_DATE || ulType == OSYSIBM_TIME || ulType == OSYSIBM_TIMESTAMP};
    auto done = [&](uint32_t ulRc) {
        OMSGS_TRACE("Creation coredata_tk pour colonne %d: rc = %d\n", pcolOut->iNumero, static_cast<int>(ulRc));
        OMSGS_TRACE("type entree = %d \t\t type sortie = %d\n", pcolSource->ulType, pcolOut->ulType);
        return ulRc;
    };

    core.pucoreData->pcolOut = pcolOut;
    core.pucoreData->boOwnsColOut = 0;
    // The steps in this order: each refusal names the first option at fault.
    if (uint32_t ulRc = _ctrlCoreDecimalPoint(core); ulRc != 0)
        return done(ulRc);
    uint32_t ulWarn = _ctrlCoreCodePages(core, ctrlText(pcolSource->pcharName));
    if (uint32_t ulRc = _ctrlCoreDelimiter(core); ulRc != 0)
        return done(ulRc);
    _ctrlCoreAscWidth(core);
    if (uint32_t ulRc = _ctrlCoreValueForm(core); ulRc != 0)
        return done(ulRc);
    _ctrlCoreTextFlags(core);
    if (uint32_t ulRc = _ctrlCoreFixedNullDefault(core); ulRc != 0)
        return done(ulRc);
    _ctrlCoreDelimitedFlags(core, boFirst);
    if (uint32_t ulRc = _ctrlCoreSeparator(core); ulRc != 0)
        return done(ulRc);
    if (uint32_t ulRc = _ctrlCoreIndicator(core); ulRc != 0)
        return done(ulRc);
    if (uint32_t ulRc = _ctrlCorePad(core); ulRc != 0)
        return done(ulRc);
    return done(ulWarn);
}

uint32_t vrkcontrolUdbCreateCoreData(vrkcontrol* pcontrol, vrktask* ptaskSelect)
{
    OASSERT(vrktaskOwnAtom(ptaskSelect, TOKEN_COREDATA) == NULL);
    ochaine* pchaineEcs = vrktaskGetSubTasks(ptaskSelect);
    if (pchaineEcs == nullptr)
        return 0;
    int32_t iLongest = 0;
    for (vrktask* ptaskEcs = static_cast<vrktask*>(pchaineEcs->pitemTop); ptaskEcs != nullptr;
         ptaskEcs = ptaskEcs->next) {
        vrkatom* patom = vrktaskOwnAtom(ptaskEcs, TOKEN_SOURCECOL);
        if (patom != nullptr && patom->value.pcol != nullptr)
            iLongest = std::max(iLongest, std::min(patom->value.pcol->iLength, CTRL_WORK_MAX));
    }
    vrkucoreData* pucoreData = vrkucoreDataCreate();
    if (pucoreData == nullptr || vrkucoreDataSetWorkBuffer(pucoreData, 4 * iLongest) != 0) {
        vrkucoreDataDestroy(pucoreData);
        return orcNoMemory(VRKCONTROL_RC_MEMORY, "PREPARING THE CONVERSION OF A SELECT");
    }
    OMSGS_TRACE("taille pucoreData->pcWorkBuffer = %d\n", pucoreData->iWorkSize);
    vrkatom* patomSelectCore = vrkatomCreate(vrktaskTokenName(TOKEN_COREDATA), AT_UCOREDATA, 0,
                                             reinterpret_cast<uintptr_t>(pucoreData), nullptr, nullptr);
    if (patomSelectCore == nullptr) {
        vrkucoreDataDestroy(pucoreData);
        return orcNoMemory(VRKCONTROL_RC_MEMORY, "PREPARING THE CONVERSION OF A SELECT");
    }
    if (!ctrlAdd(ptaskSelect, patomSelectCore))
        return orcNoMemory(VRKCONTROL_RC_MEMORY, "PREPARING THE CONVERSION OF A SELECT");

    uint32_t ulRc = 0;
    bool boFirst = true;
    for (vrktask* ptaskEcs = static_cast<vrktask*>(pchaineEcs->pitemTop); ptaskEcs != nullptr && orcLevel(ulRc) <= 4;
         ptaskEcs = ptaskEcs->next) {
        bool boThisFirst = boFirst;
        boFirst = false;
        if (vrktaskOwnAtom(ptaskEcs, TOKEN_COREDATA) != nullptr)
            continue;
        vrkatom* patomCore = vrkatomClone(patomSelectCore);
        if (!ctrlAdd(ptaskEcs, patomCore)) {
            ulRc = orcHigher(ulRc, orcNoMemory(VRKCONTROL_RC_MEMORY, "PREPARING THE CONVERSION OF A COLUMN"));
            break;
        }
        ulRc = orcHigher(ulRc, _vrkcontrolUdbCreateEcsCoreData(pcontrol, ptaskEcs, boThisFirst));
    }
    return ulRc;
}

uint32_t vrkcontrolUdbInsertProEpilogue(vrkcontrol*, vrktask* ptaskSelect)
{
    vrkatom* patomCr = vrktaskOwnAtom(ptaskSelect, TOKEN_CR);
    if (patomCr == nullptr || patomCr->value.pchar == nullptr)
        return 0;
    const ochar* pcharCr = patomCr->value.pchar;
    vrkatom* patomCcsid = vrktaskInheritedAtom(ptaskSelect, TOKEN_CCSID);
    OASSERT("CCSID Missing" && patomCcsid != NULL);

    VRKNODE* pnode = vrknodeCreateLitteral(pcharCr, nullptr, nullptr);
    VRKCOL* pcolSource = pnode != nullptr ? vrkcolCreate(nullptr, 0, pnode, COL_CSTE | COL_SBCS) : nullptr;
    if (pcolSource == nullptr) {
        vrknodeDestroy(pnode);
        return orcNoMemory(VRKCONTROL_RC_MEMORY, "PREPARING THE END OF A RECORD");
    }
    pcolSource->ulType = 7;
    pcolSource->ulSubType = static_cast<uint32_t>(pcharCr->iSizeUsed);
    pcolSource->iLength = pcharCr->iSizeUsed;
    pcolSource->usCcsid = pcharCr->usCCSID;
    VRKCOL* pcolOut = vrkcolClone(pcolSource);
    vrkucoreData* pucoreData = vrkucoreDataCreate();
    vrktask* ptaskEcs = vrktaskCreateNamed(vrktaskTokenName(TOKEN_ECSTASK));
    if (pcolOut == nullptr || pucoreData == nullptr || ptaskEcs == nullptr) {
        vrkcolDestroy(pcolSource);
        vrkcolDestroy(pcolOut);
        vrkucoreDataDestroy(pucoreData);
        vrktaskDestroy(ptaskEcs);
        return orcNoMemory(VRKCONTROL_RC_MEMORY, "PREPARING THE END OF A RECORD");
    }
    pcolOut->ulType = VRKUCORE_OUT_DELIMITED | 7;
    pcolOut->usCcsid = pcharCr->usCCSID != 0 ? patomCcsid->value.aus[1] : 0;
    ochaine* pchaineEcs = vrktaskGetSubTasks(ptaskSelect);
    pcolOut->iNumero = (pchaineEcs != nullptr ? pchaineEcs->iItemCount : 0) + 1;

    pucoreData->pcharConstant = ocharClone(pcharCr);
    pucoreData->usCcsidIn = pcharCr->usCCSID;
    pucoreData->usCcsidOut = pcolOut->usCcsid;
    pucoreData->pcolOut = pcolOut;
    uint32_t ulRc = 0;
    bool boMemory = pucoreData->pcharConstant != nullptr;
    if (boMemory && _ctrlConvertible(pucoreData->usCcsidIn, pucoreData->usCcsidOut)) {
        boMemory = vrkucoreDataSetWorkBuffer(pucoreData, 4 * pcharCr->iSizeUsed) == 0;
        if (boMemory)
            ulRc = _ctrlOpenOrWarn(pucoreData, "CR");
        if (pucoreData->pconvIn != nullptr || pucoreData->pconvOut != nullptr)
            pcolOut->ulType |= VRKUCORE_OUT_VARIANT;
    }

    // Each value is the task's once its atom is in: the CR column left out of
    // the task, or half made, would be missing from every record.
    const struct
    {
        int iSlot;
        uint32_t ulType;
        void* pv;
    } aatom[] = {{TOKEN_SOURCECOL, AT_VRKCOL, pcolSource},
                 {TOKEN_COREDATA, AT_UCOREDATA, pucoreData},
                 {TOKEN_COL, AT_VRKCOL, pcolOut}};
    bool abOwned[3] = {};
    for (int i = 0; i < 3 && boMemory; i++) {
        vrkatom* patom = vrkatomCreate(vrktaskTokenName(aatom[i].iSlot), aatom[i].ulType, 0,
                                       reinterpret_cast<uintptr_t>(aatom[i].pv), nullptr, nullptr);
        // An atom refused by the task takes its value with it.
        abOwned[i] = patom != nullptr;
        boMemory = ctrlAdd(ptaskEcs, patom);
    }
    boMemory = boMemory && ctrlAddInteger(ptaskEcs, TOKEN_ECSOPT, 1) && vrktaskAddSubTask(ptaskSelect, ptaskEcs) == 0;
    if (!boMemory) {
        if (!abOwned[0])
            vrkcolDestroy(pcolSource);
        if (!abOwned[1])
            vrkucoreDataDestroy(pucoreData);
        if (!abOwned[2])
            vrkcolDestroy(pcolOut);
        vrktaskDestroy(ptaskEcs);
        return orcNoMemory(VRKCONTROL_RC_MEMORY, "PREPARING THE END OF A RECORD");
    }
    return ulRc;
}
