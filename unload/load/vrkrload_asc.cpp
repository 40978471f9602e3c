// LOAD statement generator, non-delimited ASCII dialect: one LOAD command that
// names the output files, the file-type modifiers, the start and end column of
// every field (METHOD L), the place of every null indicator and the target
// table with its columns. The positions follow the records the ASC converters
// produced from the conversion descriptors; lines are not cut into cards.
#include "vrkrload.h"
#include "vrkrload_int.h"

#include "oassert.h"
#include "ochar.h"
#include "ochaine.h"
#include "ocnvft.h"
#include "olist.h"
#include "ofail.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "osysibm.h"
#include "vrk3token.h"
#include "vrk3udb.h"
#include "vrkatom.h"
#include "vrkcol.h"
#include "vrktask.h"
#include "vrkucore.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

OMSGS_MODULE("$RLOAD", "$RLOADD");

// Type bits of an ASC output column's type word.
static constexpr uint32_t kAscBinary = 0x200;
static constexpr uint32_t kAscPacked = 0x400;

static std::string _vrkrloadText(const ochar* pchar)
{
    if (pchar == nullptr || pchar->data.pcBuffer == nullptr)
        return std::string();
    return std::string(ocharGetBuffer(pchar), static_cast<size_t>(pchar->iSizeUsed));
}

static void _vrkrloadStripBlanks(std::string& str)
{
    while (!str.empty() && str.back() == ' ')
        str.pop_back();
}

// A file name as the statement's parser reads it: one of letters, digits and
// the punctuation of ordinary paths stands bare; any other is quoted (quotes
// doubled), so that a blank, a comma, a statement's end (;) or a command
// interpreter's character (|&$`<>) is part of the name and nothing else.
static std::string _vrkrloadFileName(const std::string& strName)
{
    auto plain = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               (c != '\0' && std::strchr("/._-+~@%:=", c) != nullptr);
    };
    if (!strName.empty() && std::all_of(strName.begin(), strName.end(), plain))
        return strName;
    std::string str = "\"";
    for (char c : strName) {
        if (c == '"')
            str += '"';
        str += c;
    }
    return str + '"';
}

static void _vrkrloadWrite(vrkrloadContext* pctx, const std::string& str)
{
    std::fwrite(str.data(), 1, str.size(), pctx->pfileLoad);
}

static bool _vrkrloadIsPseudo(vrktask* ptaskCol)
{
    vrkatom* patom = vrktaskOwnAtom(ptaskCol, TOKEN_ECSOPT);
    return patom != nullptr && (patom->value.i & VRKRLOAD_ECSOPT_PSEUDO) != 0;
}

static VRKCOL* _vrkrloadCol(vrktask* ptaskCol, int iSlot)
{
    vrkatom* patom = vrktaskOwnAtom(ptaskCol, iSlot);
    OASSERT(patom != nullptr && patom->value.pcol != nullptr);
    return patom->value.pcol;
}

void _vrkrloadPrintAscLoadBlock(vrktask* ptaskSelect, vrkrloadContext* pctx)
{
    std::string str = "LOAD FROM ";
    vrkatom* patomFiles = vrktaskInheritedAtom(ptaskSelect, TOKEN_OUTPUT_LIST);
    if (patomFiles != nullptr && patomFiles->value.plist != nullptr) {
        bool boFirst = true;
        for (auto* pref = static_cast<olistRefItem*>(patomFiles->value.plist->pitemTop); pref != nullptr;
             pref = pref->next) {
            if (!boFirst)
                str += ',';
            boFirst = false;
            str += _vrkrloadFileName(_vrkrloadText(static_cast<const ochar*>(pref->pRef)));
        }
    }
    str += " OF ASC";
    vrkatom* patomLob = vrktaskInheritedAtom(ptaskSelect, TOKEN_LOB);
    vrkatom* patomLls = vrktaskInheritedAtom(ptaskSelect, TOKEN_LLS);
    if (patomLob != nullptr && vrktaskInheritedAtom(ptaskSelect, TOKEN_LOBFILE) != nullptr &&
        patomLob->value.plist != nullptr && patomLob->value.plist->iItemCount > 0 && patomLls != nullptr &&
        patomLls->value.i == 1) {
        str += " LOBS FROM ";
        bool boFirst = true;
        for (auto* pref = static_cast<olistRefItem*>(patomLob->value.plist->pitemTop); pref != nullptr;
             pref = pref->next) {
            if (!boFirst)
                str += ',';
            boFirst = false;
            str += _vrkrloadFileName(_vrkrloadText(static_cast<const udbLobPath*>(pref->pRef)->pcharPath));
        }
    }
    _vrkrloadStripBlanks(str);
    str += '\n';
    _vrkrloadWrite(pctx, str);
}

// The width of a column's value in the record.
static int32_t _vrkrloadAscWidth(const VRKCOL* pcolIn, const VRKCOL* pcolOut, const vrkucoreData* pcore,
                                 bool boLobInFiles)
{
    bool boBinary = (pcolOut->ulType & kAscBinary) != 0;
    int32_t iWidth;
    switch (pcolIn->ulType & 0xFF) {
    case OSYSIBM_SMALLINT: iWidth = boBinary ? 2 : pcolOut->iLength; break;
    case OSYSIBM_INTEGER:
    case OSYSIBM_FLOAT: iWidth = boBinary ? 4 : pcolOut->iLength; break;
    case OSYSIBM_BIGINT:
    case OSYSIBM_DOUBLE: iWidth = boBinary ? 8 : pcolOut->iLength; break;
    case OSYSIBM_DECIMAL:
        iWidth = (pcolOut->ulType & kAscPacked) != 0 ? pcolOut->iLength / 2 + 1
                                                     : pcolOut->iLength + pcore->charDecimal.iSizeUsed + 1;
        break;
    case OSYSIBM_DATE:
    case OSYSIBM_TIME:
    case OSYSIBM_TIMESTAMP: iWidth = pcore->sTemplateLen; break;
    case OSYSIBM_GRAPHIC:
    case OSYSIBM_VARGRAPHIC:
    case OSYSIBM_LONGVARGRAPHIC:
    case OSYSIBM_DBCLOB: iWidth = pcolOut->iLength; break;
    default: // the character types, BLOB, CLOB and any other
        iWidth = pcore->sCharSize * pcolOut->iLength;
        break;
    }
    // A LOB in a file of its own leaves only its file name in the record.
    uint32_t ulType = pcolIn->ulType & 0xFF;
    if ((ulType == OSYSIBM_BLOB || ulType == OSYSIBM_CLOB || ulType == OSYSIBM_DBCLOB) &&
        (pcolOut->ulType & kAscPacked) != 0)
        iWidth = pcolOut->iLength;
    if (!boLobInFiles) {
        uint32_t ulIn = pcolIn->ulType & 0xFF;
        if ((ulIn == OSYSIBM_BLOB || ulIn == OSYSIBM_CLOB) && pcolIn->iLength > VRKRLOAD_FIELD_MAX)
            omsgsFMTEDO(vrku441w, VRKRLOAD_FIELD_MAX, pcolIn->iNumero);
        else if (ulIn == OSYSIBM_DBCLOB && pcolIn->iLength > VRKRLOAD_DBCLOB_MAX)
            omsgsFMTEDO(vrku441w, VRKRLOAD_DBCLOB_MAX, pcolIn->iNumero);
    }
    return iWidth;
}

// Why the statement cannot load a date or time column written in this form,
// or none. A loader gives a two-digit year a century of its own choosing, and
// the form is written inside double quotes on a line of plain text.
static const char* _vrkrloadFormFault(std::string_view svForm)
{
    for (char c : svForm)
        if (c == '"' || static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            return "ITS DELIMITER CANNOT BE WRITTEN IN THE STATEMENT'S QUOTED FORMAT: NAME ANOTHER WITH DATEDELIM OR "
                   "TIMEDELIM";
    for (size_t ul = 0; ul < svForm.size();) {
        size_t ulRun = std::min(svForm.find_first_not_of('Y', ul), svForm.size()) - ul;
        if (svForm[ul] == 'Y' && ulRun != 4)
            return "ITS YEAR HAS TWO DIGITS, TO WHICH A LOADER ADDS A CENTURY OF ITS OWN: CHOOSE A DATE FORMAT WITH A "
                   "FOUR-DIGIT YEAR";
        ul += svForm[ul] == 'Y' ? ulRun : 1;
    }
    return nullptr;
}

void _vrkrloadPrintAscMethodBlock(vrktask* ptaskSelect, vrkrloadContext* pctx)
{
    std::string str = "MODIFIED BY ";
    vrkatom* patomPad = vrktaskInheritedAtom(ptaskSelect, TOKEN_PADDING);
    OASSERT(patomPad != nullptr && patomPad->value.pchar != nullptr);
    if (patomPad->value.pchar->iSizeUsed > 0) {
        char cPad = ocharGetBuffer(patomPad->value.pchar)[0];
        if (cPad == ' ')
            str += "STRIPTBLANKS ";
        else if (cPad == '\0')
            str += "STRIPTNULLS ";
    }
    vrkatom* patomNull = vrktaskInheritedAtom(ptaskSelect, TOKEN_NULL);
    vrkatom* patomNullId = vrktaskInheritedAtom(ptaskSelect, TOKEN_NULLID);
    if (patomNull != nullptr && patomNull->value.apchar[0] != nullptr && patomNull->value.apchar[0]->iSizeUsed > 0 &&
        (patomNullId == nullptr || patomNullId->value.i == EBCDIC_YES)) {
        char cNull = ocharGetBuffer(patomNull->value.apchar[0])[0];
        if (cNull != 'Y') {
            str += "NULLINDCHAR=";
            str += cNull;
            str += ' ';
        }
    }
    bool boLobInFiles = vrktaskInheritedAtom(ptaskSelect, TOKEN_LOBFILE) != nullptr;
    if (boLobInFiles)
        str += "LOBSINFILE ";
    vrkatom* patom = vrktaskInheritedAtom(ptaskSelect, TOKEN_BINARYNUMERICS);
    if (patom != nullptr && patom->value.i == 1)
        str += "BINARYNUMERICS ";
    patom = vrktaskInheritedAtom(ptaskSelect, TOKEN_PACKEDDECIMAL);
    if (patom != nullptr && patom->value.i == 1)
        str += "PACKEDDECIMAL ";
    patom = vrktaskInheritedAtom(ptaskSelect, TOKEN_CCSID);
    if (patom != nullptr && patom->value.aus[1] != 0) {
        str += "CODEPAGE=";
        str += std::to_string(ocnvftSubstFromExternal(patom->value.aus[1]));
        str += ' ';
    }

    std::string strFields, strIndicators;
    // A loader reads dates and times in their ISO forms unless told: each
    // other form is named, or its values would be refused or, where day and
    // month swap places, taken as other dates.
    struct
    {
        uint32_t ulType;
        const char* pzcKeyword;
        const char* pzcIso;
        std::string strFormat;
    } aformats[] = {{OSYSIBM_DATE, "DATEFORMAT", "YYYY-MM-DD", {}},
                    {OSYSIBM_TIME, "TIMEFORMAT", "HH.MM.SS", {}},
                    {OSYSIBM_TIMESTAMP, "TIMESTAMPFORMAT", "YYYY-MM-DD-HH.MM.SS.UUUUUU", {}}};
    int32_t iPos = 1;
    ochaine* pchaine = vrktaskGetSubTasks(ptaskSelect);
    for (vrktask* ptaskCol = pchaine != nullptr ? static_cast<vrktask*>(pchaine->pitemTop) : nullptr;
         ptaskCol != nullptr; ptaskCol = ptaskCol->next) {
        if (_vrkrloadIsPseudo(ptaskCol))
            continue;
        VRKCOL* pcolOut = _vrkrloadCol(ptaskCol, TOKEN_COL);
        VRKCOL* pcolIn = _vrkrloadCol(ptaskCol, TOKEN_SOURCECOL);
        vrkatom* patomCore = vrktaskOwnAtom(ptaskCol, TOKEN_COREDATA);
        OASSERT(patomCore != nullptr && patomCore->value.pcoreData != nullptr);
        const vrkucoreData* pcore = patomCore->value.pcoreData;
        int32_t iWidth = _vrkrloadAscWidth(pcolIn, pcolOut, pcore, boLobInFiles);
        for (auto& format : aformats) {
            if ((pcolIn->ulType & 0xFF) != format.ulType || pcore->pzcLoadFormat == nullptr)
                continue;
            if (format.strFormat.empty())
                format.strFormat = pcore->pzcLoadFormat;
            // The statement is written all the same, its warning first.
            if (const char* pzcFault = _vrkrloadFormFault(pcore->pzcLoadFormat)) {
                std::string strName = _vrkrloadText(pcolOut->pcharName);
                _vrkrloadStripBlanks(strName);
                _vrkrloadSetWarning(pctx,
                                    orcFail(VRKRLOAD_RC_LOAD_FORM, vrku508w, _vrkrloadText(pctx->pcharFileName).c_str(),
                                            pcolOut->iNumero, strName.c_str(), pzcFault));
            }
        }
        // The file is whole but its statement cannot load the column: the
        // run ends with a warning, never with success.
        if (iWidth > VRKRLOAD_FIELD_MAX)
            _vrkrloadSetWarning(pctx, orcFail(VRKRLOAD_RC_FIELD_LONG, vrku440e, pcolOut->iNumero));
        if (iPos > 1) {
            strFields += ',';
            strIndicators += ',';
        }
        std::string strField = std::to_string(iPos) + ' ' + std::to_string(iPos + iWidth - 1);
        if (pcolOut->iNumero > 0 && (pcolOut->usFlags & COL_NULL) != 0) {
            int32_t iIndicator = vrkucoreIndicatorWidth(pcore);
            if (pcore->sNullIndPos > 0) {
                strFields += strField;
                iPos += iWidth;
                strIndicators += std::to_string(iPos);
                iPos += iIndicator;
            } else {
                strIndicators += std::to_string(iPos);
                iPos += iIndicator;
                strFields += std::to_string(iPos) + ' ' + std::to_string(iPos + iWidth - 1);
                iPos += iWidth;
            }
        } else {
            strIndicators += '0';
            strFields += strField;
            iPos += iWidth;
        }
    }
    int32_t iRecLen = iPos - 1;
    vrkatom* patomCr = vrktaskInheritedAtom(ptaskSelect, TOKEN_CR);
    if (patomCr != nullptr && patomCr->value.pchar != nullptr)
        iRecLen += patomCr->value.pchar->iSizeUsed;
    for (const auto& format : aformats)
        if (!format.strFormat.empty() && format.strFormat != format.pzcIso)
            str += std::string(format.pzcKeyword) + "=\"" + format.strFormat + "\" ";
    str += "RECLEN=" + std::to_string(iRecLen) + '\n';
    str += "METHOD L (" + strFields + ") NULL INDICATORS (" + strIndicators + ")\n";
    _vrkrloadWrite(pctx, str);
}

// The name as an SQL identifier without trailing blanks; what came before it
// in the text keeps its own. False when memory cut it.
static bool _vrkrloadAppendName(ochar* pcharOut, const ochar* pcharName)
{
    ochar* pcharIdent = ocharCreate(128, pcharOut->usCCSID);
    if (pcharIdent == nullptr)
        return false;
    bool boWhole = _vrkrloadAppendIdent(pcharIdent, pcharName, 0);
    ocharStrip(pcharIdent, ' ');
    boWhole = boWhole && ocharAppend(pcharOut, pcharIdent) == 0;
    ocharDestroy(pcharIdent);
    return boWhole;
}

void _vrkrloadPrintAscTsColumnBlock(vrktask* ptaskSelect, vrkrloadContext* pctx)
{
    ochar* pcharOut = pctx->pcharFileName;
    ocharClean(pcharOut);
    bool boWhole = ocharAppendFixedS(pcharOut, "INSERT INTO ", 12) == 0;
    vrkatom* patomQualifier = nullptr;
    vrkatom* patomTable = _vrkrloadTargetTable(ptaskSelect, &patomQualifier);
    if (patomTable == nullptr || patomTable->value.pchar == nullptr) {
        boWhole = boWhole && ocharAppendFixedS(pcharOut, "????????.????????", 17) == 0;
    } else {
        if (patomQualifier != nullptr && patomQualifier->value.pchar != nullptr)
            boWhole = boWhole && _vrkrloadAppendName(pcharOut, patomQualifier->value.pchar) &&
                      ocharAppendFixedS(pcharOut, ".", 1) == 0;
        boWhole = boWhole && _vrkrloadAppendName(pcharOut, patomTable->value.pchar);
    }
    bool boFirst = true;
    ochaine* pchaine = vrktaskGetSubTasks(ptaskSelect);
    for (vrktask* ptaskCol = pchaine != nullptr ? static_cast<vrktask*>(pchaine->pitemTop) : nullptr;
         ptaskCol != nullptr && boWhole; ptaskCol = ptaskCol->next) {
        if (_vrkrloadIsPseudo(ptaskCol))
            continue;
        boWhole = ocharAppendFixedS(pcharOut, boFirst ? " (" : ",", boFirst ? 2 : 1) == 0 &&
                  _vrkrloadAppendName(pcharOut, _vrkrloadCol(ptaskCol, TOKEN_COL)->pcharName);
        boFirst = false;
    }
    if (!boFirst)
        boWhole = boWhole && ocharAppendFixedS(pcharOut, ")", 1) == 0;
    boWhole = boWhole && ocharAppendFixedS(pcharOut, ";\n", 2) == 0;
    // A statement memory cut would insert into the wrong columns: not written.
    _vrkrloadCheckText(pctx, !boWhole);
    if (!boWhole)
        return;
    _vrkrloadWrite(pctx, _vrkrloadText(pcharOut));
}
