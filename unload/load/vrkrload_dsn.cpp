// LOAD statement generator, fixed-position dialect: one LOAD DATA statement
// whose INTO TABLE block gives every column its POSITION, field type and, for
// a nullable column, a NULLIF clause on its indicator; one INTO TABLE block per
// partition of this host when the SELECT is split by partition onto remote
// hosts. The positions follow the records the fixed-binary writer produced,
// field after field, as the conversion descriptors lay them out.
#include "vrkrload.h"
#include "vrkrload_int.h"

#include "oassert.h"
#include "obf.h"
#include "ochaine.h"
#include "ochar.h"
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

#include <cstdio>
#include <cstring>
#include <string>

OMSGS_MODULE("$RLOAD", "$RLOADD");

// Formats up to three integers; a format that uses fewer ignores the rest, so the defaults of 0
// never show. The text is cut at 95 characters, because snprintf returns the length it would have
// needed, not the length it stored, and a negative result gives an empty string.
static std::string _vrkrloadFormat(const char* pzcFormat, int i1, int i2 = 0, int i3 = 0)
{
    char acText[96];
    int iLen = std::snprintf(acText, sizeof acText, pzcFormat, i1, i2, i3);
    return std::string(acText, static_cast<size_t>(iLen < 0 ? 0 : iLen < 96 ? iLen : 95));
}

// Text written as it stands, outside the card-line writer.
static void _vrkrloadDirect(vrkrloadContext* pctx, const std::string& str)
{
    std::fwrite(str.data(), 1, str.size(), pctx->pfileLoad);
}

// iColumn is the 1-based column where str begins on the current line, and the result is the column
// where the next text goes. boEndLine closes the line after the text.
static int _vrkrloadCard(vrkrloadContext* pctx, const std::string& str, int iColumn, int boEndLine)
{
    return _vrkrloadPrintLine80FromBuffer(str.data(), static_cast<int>(str.size()), iColumn, boEndLine,
                                          pctx->pfileLoad);
}

static std::string _vrkrloadText(const ochar* pchar)
{
    if (pchar == nullptr || pchar->data.pcBuffer == nullptr)
        return std::string();
    // The length comes from iSizeUsed, not from a terminator, so a zero byte inside the text is
    // kept.
    return std::string(ocharGetBuffer(pchar), static_cast<size_t>(pchar->iSizeUsed));
}

// An option as the control text wrote it: the parser keeps the blanks and line
// ends that followed it, which would double the blanks between options and
// break the card lines.
static std::string _vrkrloadOptionWord(const ochar* pchar)
{
    std::string str = _vrkrloadText(pchar);
    // Line ends and tabs become blanks before the trailing blanks are stripped, so a mixed tail
    // goes as a whole: "RESUME YES", a blank and a newline leave "RESUME YES". A line end inside
    // the option becomes a blank and stays.
    for (char& c : str) {
        if (c == '\n' || c == '\r' || c == '\t')
            c = ' ';
    }
    while (!str.empty() && str.back() == ' ')
        str.pop_back();
    return str;
}

// Sets usLoadCcsid, from the second CCSID of the atom; usSbcsCcsid is not touched. It must run
// before any column is described, since the NULL text is converted into this CCSID. Without the
// atom the context keeps the value it had.
static void _vrkrloadSetSbcsCcsid(vrktask* ptaskSelect, vrkrloadContext* pctx)
{
    vrkatom* patom = vrktaskInheritedAtom(ptaskSelect, TOKEN_CCSID);
    if (patom != nullptr)
        pctx->usLoadCcsid = patom->value.aus[1];
}

static bool _vrkrloadHasRemoteOnlyOutput(vrktask* ptaskSelect)
{
    vrkatom* patom = vrktaskInheritedAtom(ptaskSelect, TOKEN_OUTPUT);
    if (patom == nullptr || patom->value.plist == nullptr)
        return false;
    // The three bits of 0x1C are compared as one value, so an output with another of them set
    // beside the remote-host pattern does not count. One matching output is enough.
    for (auto* pout = static_cast<udbOutFile*>(patom->value.plist->pitemTop); pout != nullptr; pout = pout->next) {
        if ((pout->ulFlags & 0x1C) == UDB_OUT_REMOTE_HOST)
            return true;
    }
    return false;
}

// Decides between the two shapes of the statement. A result of 0 without a partition set in the
// context means one unsplit statement; otherwise pbfPart is set, which the INTO block later tests,
// and the result is the upper bound of the partition loop. The set still belongs to the task's
// atom, the context only points at it.
static int32_t _vrkrloadDetermineNbPart(vrktask* ptaskSelect, vrkrloadContext* pctx)
{
    vrkatom* patom = vrktaskInheritedAtom(ptaskSelect, TOKEN_PART);
    if (patom == nullptr || patom->value.pbf == nullptr || !_vrkrloadHasRemoteOnlyOutput(ptaskSelect))
        return 0;
    pctx->pbfPart = patom->value.pbf;
    return static_cast<int32_t>(obfGetSize(pctx->pbfPart));
}

// Partition p concerns this host: it lives here and one output names it.
static int _vrkrloadIsPartConcerned(vrktask* ptaskSelect, int32_t iPart)
{
    if (!_vrkrloadIsPartOnHost(ptaskSelect, iPart))
        return 0;
    vrkatom* patom = vrktaskInheritedAtom(ptaskSelect, TOKEN_OUTPUT);
    if (patom == nullptr || patom->value.plist == nullptr)
        return 0;
    // An output without a partition set of its own names no partition and is passed over.
    for (auto* pout = static_cast<udbOutFile*>(patom->value.plist->pitemTop); pout != nullptr; pout = pout->next) {
        if (pout->pbfParts != nullptr && obfGet(pout->pbfParts, static_cast<uint32_t>(iPart)))
            return 1;
    }
    return 0;
}

// This test has a side effect: the first partition that passes sets VRKRLOAD_F_HEADER_DONE, and
// every later call then returns 0. The LOAD DATA header is thus written once, before the first
// partition that is really described, even when lower numbers were skipped. Calling it again for
// the same partition would lose the header.
static int _vrkrloadIsCardRequired(vrktask* ptaskSelect, vrkrloadContext* pctx, int32_t iPart)
{
    if ((pctx->ulFlags & VRKRLOAD_F_HEADER_DONE) != 0 || !obfGet(pctx->pbfPart, static_cast<uint32_t>(iPart)) ||
        !_vrkrloadIsPartConcerned(ptaskSelect, iPart))
        return 0;
    pctx->ulFlags |= VRKRLOAD_F_HEADER_DONE;
    return 1;
}

// The option texts of one list, each after a blank.
static std::string _vrkrloadOptionText(olist* plist)
{
    std::string str;
    for (auto* pref = static_cast<olistRefItem*>(plist->pitemTop); pref != nullptr; pref = pref->next) {
        auto* patom = static_cast<vrkatom*>(pref->pRef);
        if (patom == nullptr || patom->value.pchar == nullptr)
            continue;
        str += ' ';
        str += _vrkrloadOptionWord(patom->value.pchar);
    }
    return str;
}

// Builds one line from the first option list. With the options "RESUME YES" and "SIZE" and a
// record count of 1200 the text is " RESUME YES SIZE 1200 FLOAT(IEEE)". Without that list nothing
// is written, FLOAT(IEEE) included.
static void _vrkrloadPrintOptionTs(vrktask* ptaskSelect, vrkrloadContext* pctx)
{
    vrkatom* patom = vrktaskInheritedAtom(ptaskSelect, TOKEN_LOADOPT_DATA);
    if (patom == nullptr || patom->value.aplist[0] == nullptr)
        return;
    std::string str;
    bool boFloat = false;
    vrkatom* patomNb = vrktaskInheritedAtom(ptaskSelect, TOKEN_NB_RECORD);
    for (auto* pref = static_cast<olistRefItem*>(patom->value.aplist[0]->pitemTop); pref != nullptr;
         pref = pref->next) {
        auto* patomOption = static_cast<vrkatom*>(pref->pRef);
        if (patomOption == nullptr || patomOption->value.pchar == nullptr)
            continue;
        std::string strOption = _vrkrloadOptionWord(patomOption->value.pchar);
        str += ' ';
        str += strOption;
        // Options are recognised by their first four characters, in upper case. The count is put
        // right behind the option that starts with SIZE, so the order of the list is kept.
        if (strOption.compare(0, 4, "SIZE") == 0 && patomNb != nullptr) {
            // The count is stored in a member that depends on the atom's type, so the type is
            // tested before the value is read.
            long long llCount =
                patomNb->ulAtomType == AT_LONGLONG ? patomNb->value.ll : static_cast<long long>(patomNb->value.i);
            str += ' ';
            str += std::to_string(llCount);
        }
        if (strOption.compare(0, 4, "FLOA") == 0)
            boFloat = true;
    }
    // The user's own FLOAT option takes precedence; the default is added only when no option began
    // with FLOA.
    if (!boFloat)
        str += " FLOAT(IEEE)";
    _vrkrloadCard(pctx, str, 1, 1);
}

static void _vrkrloadPrintCcsid(vrktask* ptaskSelect, vrkrloadContext* pctx)
{
    vrkatom* patom = vrktaskInheritedAtom(ptaskSelect, TOKEN_CCSID);
    std::string str;
    if (patom != nullptr) {
        // The family keyword follows the second CCSID, the same one taken as the load CCSID. A
        // CCSID of none of the three families gives no keyword.
        unsigned int uiFamily = ocharGetFlagCcsid(patom->value.aus[1]) & OCHAR_F_FAMILY;
        if (uiFamily == OCHAR_F_ASCII)
            str += " ASCII";
        else if (uiFamily == OCHAR_F_EBCDIC)
            str += " EBCDIC";
        else if (uiFamily == OCHAR_F_UNICODE)
            str += " UNICODE";
        // The "no CCSID" mark is turned into 0 so that the cases below need to test one value
        // only.
        int ai[3];
        for (int i = 0; i < 3; i++)
            ai[i] = patom->value.aus[i] == OCNVFT_CCSID_NONE ? 0 : patom->value.aus[i];
        // With three zeros the family keyword stands alone. Otherwise 37, 0, 0 gives CCSID(0037)
        // and 367, 1208, 0 gives CCSID(0367, 1208). Any other mix states all three, because a gap
        // must still hold its place: 0, 1208, 0 writes 0000 for the first and the third.
        if (ai[0] == 0 && ai[1] == 0 && ai[2] == 0) {
        } else if (ai[1] == 0 && ai[2] == 0) {
            str += _vrkrloadFormat(" CCSID(%.4d)", ai[0]);
        } else if (ai[0] != 0 && ai[1] != 0 && ai[2] == 0) {
            str += _vrkrloadFormat(" CCSID(%.4d, %.4d)", ai[0], ai[1]);
        } else {
            str += _vrkrloadFormat(" CCSID(%.4d, %.4d, % .4d)", ai[0], ai[1], ai[2]);
        }
    }
    str += '\n';
    _vrkrloadDirect(pctx, str);
}

static void _vrkrloadPrintTableName(vrktask* ptaskSelect, vrkrloadContext* pctx)
{
    _vrkrloadDirect(pctx, "\nINTO TABLE ");
    vrkatom* patomQualifier = nullptr;
    vrkatom* patomTable = _vrkrloadTargetTable(ptaskSelect, &patomQualifier);
    // The file-name buffer serves as scratch text from here on. A message that needs the LOAD
    // file's name has to be built before this point.
    ochar* pcharOut = pctx->pcharFileName;
    ocharClean(pcharOut);
    if (patomTable == nullptr || patomTable->value.pchar == nullptr) {
        vrkatom* patomSql = vrktaskOwnAtom(ptaskSelect, TOKEN_SELECTSQL);
        int iLine = patomSql != nullptr ? patomSql->sFirstLine : 0;
        int iColumn = patomSql != nullptr ? patomSql->sFirstColumn : 0;
        omsgsFMTEDO(vrku211w, iLine, iColumn);
        // "INTO TABLE " fills columns 1 to 11, so the name starts in column 12, here as in the
        // normal case below. The placeholder keeps the shape of a qualified name, and the message
        // gives the position of the SELECT in the control text.
        _vrkrloadCard(pctx, "????????.????????", 12, 1);
        return;
    }
    if (patomQualifier != nullptr && patomQualifier->value.pchar != nullptr) {
        // The blanks are stripped from a copy, because the qualifier's text belongs to the task's
        // atom and is read again for each partition's block.
        ochar* pcharQualifier = ocharClone(patomQualifier->value.pchar);
        _vrkrloadCheckText(pctx, pcharQualifier == nullptr);
        if (pcharQualifier != nullptr) {
            ocharStrip(pcharQualifier, ' ');
            _vrkrloadCheckText(pctx, !_vrkrloadAppendIdent(pcharOut, pcharQualifier, pctx->iMixedSite));
            ocharDestroy(pcharQualifier);
        }
        _vrkrloadCheckText(pctx, ocharAppendFixedS(pcharOut, ".", 1) != 0);
    }
    _vrkrloadCheckText(pctx, !_vrkrloadAppendIdent(pcharOut, patomTable->value.pchar, pctx->iMixedSite));
    _vrkrloadCard(pctx, _vrkrloadText(pcharOut), 12, 1);
}

static void _vrkrloadPrintPartBlock(vrktask* ptaskSelect, int32_t iPart, vrkrloadContext* pctx)
{
    _vrkrloadDirect(pctx, _vrkrloadFormat("PART (%i)\n", iPart));
    vrkatom* patom = vrktaskInheritedAtom(ptaskSelect, TOKEN_LOADOPT_DATA);
    // The second option list holds the options of a partition, while the first goes into the
    // header. An empty list is left out so that no blank card line follows PART.
    if (patom == nullptr || patom->value.aplist[1] == nullptr || patom->value.aplist[1]->iItemCount == 0)
        return;
    _vrkrloadCard(pctx, _vrkrloadOptionText(patom->value.aplist[1]), 1, 1);
}

// ---------------------------------------------------------------------------
// One column.

static int32_t _vrkrloadOwnInt(vrktask* ptask, int iSlot, int32_t iDefault)
{
    // Looks only at the task's own atoms, not at inherited ones, so a value set higher up does not
    // count here.
    vrkatom* patom = vrktaskOwnAtom(ptask, iSlot);
    return patom != nullptr ? patom->value.i : iDefault;
}

static VRKCOL* _vrkrloadCol(vrktask* ptaskColumn, int iSlot)
{
    vrkatom* patom = vrktaskOwnAtom(ptaskColumn, iSlot);
    // Each column sub-task that is not a record pseudo column must carry this descriptor. Callers
    // skip the pseudo columns first and use the result without a test.
    OASSERT(patom != nullptr && patom->value.pcol != nullptr);
    return patom->value.pcol;
}

static vrkucoreData* _vrkrloadCore(vrktask* ptaskColumn)
{
    vrkatom* patom = vrktaskOwnAtom(ptaskColumn, TOKEN_COREDATA);
    OASSERT(patom != nullptr && patom->value.pcoreData != nullptr);
    return patom->value.pcoreData;
}

static void _vrkrloadConvertColName(vrkrloadContext* pctx, const VRKCOL* pcolOut)
{
    if (pcolOut->pcharName != nullptr)
        _vrkrloadCheckText(pctx, !_vrkrloadAppendIdent(pctx->column.pcharName, pcolOut->pcharName, 0));
}

// Marks a name that may match no column of the target table, by adding suffixes and raising a
// warning. A constant gets _CONSTANT, and _UNKNOWN as well when COL_NAMED is set; an expression
// gets _EXPRESSION in the same way; COL_NAMED alone gives _UNKNOWN. The name must already be in
// pcharName, since the suffixes are appended to it and the messages show the result.
static void _vrkrloadChangeColName(vrkrloadContext* pctx, const VRKCOL* pcolIn)
{
    ochar* pcharName = pctx->column.pcharName;
    bool boNamed = (pcolIn->usFlags & COL_NAMED) != 0;
    bool boConstant = (pcolIn->usFlags & COL_CSTE) != 0;
    bool boExpression = (pcolIn->usFlags & COL_OPRT) != 0;
    if (boConstant) {
        _vrkrloadCheckText(pctx, ocharAppendFixedS(pcharName, "_CONSTANT", 9) != 0);
        if (boNamed) {
            _vrkrloadCheckText(pctx, ocharAppendFixedS(pcharName, "_UNKNOWN", 8) != 0);
            omsgsFMTEDO(vrku213w, pcharName->iSizeUsed, ocharGetBuffer(pcharName));
        } else {
            omsgsFMTEDO(vrku212w, pcharName->iSizeUsed, ocharGetBuffer(pcharName));
        }
        _vrkrloadSetWarning(pctx, VRKRLOAD_RC_CONSTANT);
    }
    if (boExpression) {
        _vrkrloadCheckText(pctx, ocharAppendFixedS(pcharName, "_EXPRESSION", 11) != 0);
        if (boNamed)
            _vrkrloadCheckText(pctx, ocharAppendFixedS(pcharName, "_UNKNOWN", 8) != 0);
        omsgsFMTEDO(vrku213w, pcharName->iSizeUsed, ocharGetBuffer(pcharName));
        _vrkrloadSetWarning(pctx, VRKRLOAD_RC_EXPRESSION);
    }
    if (boNamed && !boConstant && !boExpression) {
        _vrkrloadCheckText(pctx, ocharAppendFixedS(pcharName, "_UNKNOWN", 8) != 0);
        omsgsFMTEDO(vrku213w, pcharName->iSizeUsed, ocharGetBuffer(pcharName));
        _vrkrloadSetWarning(pctx, VRKRLOAD_RC_EXPRESSION);
    }
}

// BIGINT is not in this list. A BIGINT source therefore gets a field type only when the output is
// BIGINT too, which the type choice tests separately.
static bool _vrkrloadIsNumericSource(uint32_t ulType)
{
    return ulType == OSYSIBM_SMALLINT || ulType == OSYSIBM_INTEGER || ulType == OSYSIBM_DECIMAL ||
           ulType == OSYSIBM_DOUBLE || ulType == OSYSIBM_FLOAT;
}

static bool _vrkrloadIsCharacter(uint32_t ulType)
{
    return ulType == OSYSIBM_CHAR || ulType == OSYSIBM_VARCHAR || ulType == OSYSIBM_LONGVARCHAR;
}

static bool _vrkrloadIsGraphic(uint32_t ulType)
{
    return ulType == OSYSIBM_GRAPHIC || ulType == OSYSIBM_VARGRAPHIC || ulType == OSYSIBM_LONGVARGRAPHIC;
}

// Chooses the field type from the pair of source and output type, and the form that tells the
// print step what follows it. A pair without a field type leaves pcharType empty and the form at
// VRKRLOAD_FORM_NONE, so the column is still written with its position alone.
static void _vrkrloadDetermineSqlType(vrkrloadContext* pctx, const VRKCOL* pcolIn, const VRKCOL* pcolOut)
{
    // Only the low byte holds the SQL type; the higher bits must be masked off before any
    // comparison.
    uint32_t ulIn = pcolIn->ulType & 0xFF, ulOut = pcolOut->ulType & 0xFF;
    // Bit data has no code page (the format step leaves its output CCSID 0):
    // a loader must take its bytes as they are.
    bool boBit =
        _vrkrloadIsCharacter(ulIn) && (pcolOut->usCcsid == 0 || ((pcolIn->usFlags | pcolOut->usFlags) & COL_FBD) != 0);
    // Mixed data is stated only on a mixed site and for a column not marked as single-byte. Bit
    // data is tested first below, so a bit column is never called MIXED.
    bool boMixed = pctx->iMixedSite != 0 && (pcolOut->usFlags & COL_SBCS) == 0;
    const char* pzcType = nullptr;
    int16_t sForm = VRKRLOAD_FORM_END;
    switch (ulOut) {
    case OSYSIBM_SMALLINT: pzcType = _vrkrloadIsNumericSource(ulIn) ? "SMALLINT" : nullptr; break;
    case OSYSIBM_INTEGER: pzcType = _vrkrloadIsNumericSource(ulIn) ? "INTEGER" : nullptr; break;
    case OSYSIBM_DECIMAL: pzcType = _vrkrloadIsNumericSource(ulIn) ? "DECIMAL PACKED" : nullptr; break;
    case OSYSIBM_BIGINT: pzcType = ulIn == OSYSIBM_BIGINT || _vrkrloadIsNumericSource(ulIn) ? "BIGINT" : nullptr; break;
    case OSYSIBM_DOUBLE:
    case OSYSIBM_FLOAT:
        if (_vrkrloadIsNumericSource(ulIn))
            pzcType = pcolOut->ulSubType == 4 ? "REAL" : "FLOAT (    53 )";
        break;
    case OSYSIBM_CHAR:
        // The length form holds for each CHAR case except DECIMAL EXTERNAL, which also needs its
        // scale. For numbers as text the source type decides the keyword, because the output type
        // is CHAR for all of them.
        sForm = VRKRLOAD_FORM_LENGTH;
        if (ulIn == OSYSIBM_SMALLINT || ulIn == OSYSIBM_INTEGER)
            pzcType = "INTEGER EXTERNAL";
        else if (ulIn == OSYSIBM_DOUBLE || ulIn == OSYSIBM_FLOAT)
            pzcType = "FLOAT EXTERNAL";
        else if (ulIn == OSYSIBM_DECIMAL)
            pzcType = "DECIMAL EXTERNAL", sForm = VRKRLOAD_FORM_SCALE;
        else if (_vrkrloadIsCharacter(ulIn))
            pzcType = boBit ? "CHAR BIT" : boMixed ? "CHAR MIXED" : "CHAR";
        else if (ulIn == OSYSIBM_GRAPHIC)
            pzcType = "GRAPHIC EXTERNAL";
        break;
    case OSYSIBM_VARCHAR:
    case OSYSIBM_LONGVARCHAR:
        if (_vrkrloadIsCharacter(ulIn))
            pzcType = boBit ? "VARCHAR BIT" : boMixed ? "VARCHAR MIXED" : "VARCHAR";
        break;
    // Dates, times and timestamps do not depend on the source type: the record holds their text
    // form, whose length comes from the template.
    case OSYSIBM_DATE: pzcType = "DATE EXTERNAL", sForm = VRKRLOAD_FORM_LENGTH; break;
    case OSYSIBM_TIME: pzcType = "TIME EXTERNAL", sForm = VRKRLOAD_FORM_LENGTH; break;
    case OSYSIBM_TIMESTAMP: pzcType = "TIMESTAMP EXTERNAL", sForm = VRKRLOAD_FORM_LENGTH; break;
    case OSYSIBM_GRAPHIC:
        if (_vrkrloadIsGraphic(ulIn))
            pzcType = "GRAPHIC", sForm = VRKRLOAD_FORM_LENGTH;
        break;
    case OSYSIBM_VARGRAPHIC:
    case OSYSIBM_LONGVARGRAPHIC:
        if (_vrkrloadIsGraphic(ulIn))
            pzcType = "VARGRAPHIC";
        break;
    case OSYSIBM_ROWID: pzcType = "ROWID"; break;
    default: // the LOB types and any other
        pzcType = "TYPE UNKNOWN";
        break;
    }
    if (pzcType == nullptr) {
        pctx->column.sTypeForm = VRKRLOAD_FORM_NONE;
        return;
    }
    _vrkrloadCheckText(pctx,
                       ocharAppendFixedS(pctx->column.pcharType, pzcType, static_cast<int>(std::strlen(pzcType))) != 0);
    pctx->column.sTypeForm = sForm;
}

// Turns the column's start into the positions of its value, its NULL indicator and the next
// column. Take a DECIMAL of 9 digits at position 11 with a one-byte indicator: the value needs 9 /
// 2 + 1 = 5 bytes. With the indicator before it, the indicator is at 11 and the value at 12 to 16;
// with the indicator after it, the value is at 11 to 15 and the indicator at 16. The next column
// starts at 17 either way.
static void _vrkrloadComputeOffset(vrktask* ptaskSelect, vrkrloadContext* pctx, const VRKCOL* pcolOut,
                                   const vrkucoreData* pcore)
{
    vrkrloadColumn* pcs = &pctx->column;
    int32_t iValue = pcs->iValuePos;
    int32_t iWidth;
    switch (pcolOut->ulType & 0xFF) {
    case OSYSIBM_DECIMAL:
        iWidth = static_cast<int32_t>((pcolOut->ulSubType >> 8) / 2 + 1);
        pcs->iPackedLen = iWidth;
        break;
    case OSYSIBM_CHAR:
    case OSYSIBM_GRAPHIC: iWidth = pcore->sCharSize * static_cast<int32_t>(pcolOut->ulSubType); break;
    case OSYSIBM_VARCHAR:
    case OSYSIBM_LONGVARCHAR:
    case OSYSIBM_VARGRAPHIC:
    case OSYSIBM_LONGVARGRAPHIC:
        iWidth = pcore->sCharSize * static_cast<int32_t>(pcolOut->ulSubType) + 2; // the length prefix
        break;
    case OSYSIBM_DATE:
    case OSYSIBM_TIME:
    case OSYSIBM_TIMESTAMP: iWidth = pcore->sTemplateLen; break;
    case OSYSIBM_ROWID: iWidth = 2; break;
    default: iWidth = static_cast<int32_t>(pcolOut->ulSubType); break;
    }
    // Reckoned from the start before any shift by an indicator. The indicator's width is added
    // once further down, which is right for both places it can have.
    pcs->iNextPos = iValue + iWidth;
    // The file is whole but its statement cannot load the column: the run
    // ends with a warning, never with success.
    if (iWidth > VRKRLOAD_FIELD_MAX)
        _vrkrloadSetWarning(pctx, orcFail(VRKRLOAD_RC_FIELD_LONG, vrku440e, pcolOut->iNumero));
    if ((pcolOut->usFlags & COL_NULL) != 0) {
        // The indicator is as wide as the NULL text after conversion, so the NULL value has to be
        // determined before this step. A change of its length would move every later column.
        int32_t iIndicator = pcs->pcharNullValue->iSizeUsed;
        uint32_t ulLoad = static_cast<uint32_t>(_vrkrloadOwnInt(ptaskSelect, TOKEN_LOAD, 0));
        if ((ulLoad & VRKRLOAD_F_NULL_BEFORE) != 0) {
            pcs->iNullIndPos = iValue;
            pcs->iValuePos = iValue + iIndicator;
        } else {
            pcs->iNullIndPos = pcs->iNextPos;
        }
        pcs->iNextPos += iIndicator;
    }
    // A separator takes one byte after each column, the last one included, and so counts in the
    // record length.
    if (vrktaskOwnAtom(ptaskSelect, TOKEN_SEP) != nullptr)
        pcs->iNextPos += 1;
}

// A conversion of the null text that failed: memory, which the code-page
// service leaves to its caller to say and whose word has no severity, cuts the
// statement; anything else is the service's code.
static void _vrkrloadConversionFailed(vrkrloadContext* pctx, uint32_t iRc)
{
    if (iRc == OCHAR_RC_NO_MEMORY)
        _vrkrloadCheckText(pctx, true);
    else
        _vrkrloadSetError(pctx, iRc);
}

// Converts the 850 text into the load CCSID; a different result takes its place.
static void _vrkrloadConvertChar(vrkrloadContext* pctx, ochar* pcharText)
{
    // Twice the size leaves room for a text that grows in the conversion.
    ochar* pcharTarget = ocharCreate(2 * pcharText->iSizeUsed, pctx->usLoadCcsid);
    if (pcharTarget == nullptr) {
        _vrkrloadCheckText(pctx, true);
        return;
    }
    uint32_t iRc = ocnvftConvert(nullptr, pcharText, pcharTarget, 0);
    if (iRc != 0) {
        _vrkrloadConversionFailed(pctx, iRc);
    } else if (pcharTarget->iSizeUsed != pcharText->iSizeUsed ||
               std::memcmp(ocharGetBuffer(pcharTarget), ocharGetBuffer(pcharText),
                           static_cast<size_t>(pcharText->iSizeUsed)) != 0) {
        // ocharCopy takes the source first and the destination second. The text is replaced in the
        // caller's buffer, which is the column's NULL value.
        _vrkrloadCheckText(pctx, ocharCopy(pcharTarget, pcharText) != 0);
    }
    ocharDestroy(pcharTarget);
}

// Prepares the NULL text for NULLIF. An EBCDIC text is converted to 850 so that it can be quoted:
// byte 6F becomes '?'. Any other text is converted into the load CCSID and marked for hexadecimal,
// so '?' with load CCSID 37 is written as X'6F'. Without both texts in the atom the value is left
// as it was.
static void _vrkrloadDetermineNullValue(vrktask* ptaskSelect, vrkrloadContext* pctx)
{
    vrkatom* patom = vrktaskInheritedAtom(ptaskSelect, TOKEN_NULL);
    if (patom == nullptr || patom->value.apchar[0] == nullptr || patom->value.apchar[1] == nullptr)
        return;
    const ochar* pcharNull = patom->value.apchar[0];
    ochar* pcharValue = pctx->column.pcharNullValue;
    // The bytes are only relabelled as 850 here, not converted. They also serve as the fallback
    // when the EBCDIC conversion below fails.
    _vrkrloadCheckText(
        pctx, ocharResetFromFixed(pcharValue, ocharGetBuffer(pcharNull), pcharNull->iSizeUsed, OCHAR_CCSID_850) != 0);
    if ((ocharGetFlagCcsid(pcharNull->usCCSID) & OCHAR_F_FAMILY) == OCHAR_F_EBCDIC) {
        ochar* pcharTarget = ocharCreate(2 * pcharNull->iSizeUsed, OCHAR_CCSID_850);
        _vrkrloadCheckText(pctx, pcharTarget == nullptr);
        uint32_t iRc = pcharTarget != nullptr ? ocnvftConvert(nullptr, pcharNull, pcharTarget, 0) : VRKRLOAD_RC_MEMORY;
        if (iRc == 0) {
            _vrkrloadCheckText(pctx, ocharCopy(pcharTarget, pcharValue) != 0);
        } else {
            // The record's bytes then go out in hexadecimal, unconverted.
            _vrkrloadConversionFailed(pctx, iRc);
            pctx->column.ulFlags |= VRKRLOAD_COL_F_CONVERTED;
        }
        ocharDestroy(pcharTarget);
        return;
    }
    _vrkrloadConvertChar(pctx, pcharValue);
    pctx->column.ulFlags |= VRKRLOAD_COL_F_CONVERTED;
}

// A text that NULLIF can quote: letters, digits, punctuation and the blank of
// the C locale. A quote would end the literal early, so it goes in hexadecimal.
static bool _vrkrloadIsCharPrintable(const vrkrloadContext* pctx)
{
    // The flag decides before the bytes are looked at: a text in the load CCSID may look printable
    // by chance and yet mean other characters.
    if ((pctx->column.ulFlags & VRKRLOAD_COL_F_CONVERTED) != 0)
        return false;
    const ochar* pchar = pctx->column.pcharNullValue;
    const unsigned char* puc = reinterpret_cast<const unsigned char*>(ocharGetBuffer(pchar));
    for (int i = 0; i < pchar->iSizeUsed; i++) {
        if (puc[i] < 0x20 || puc[i] > 0x7E || puc[i] == '\'')
            return false;
    }
    return true;
}

// Each byte becomes two digits, high half first: the bytes 6F 40 give X'6F40'.
static std::string _vrkrloadPrintCharToHex(const ochar* pchar)
{
    static const char acDigits[] = "0123456789ABCDEF";
    std::string str = "X'";
    const unsigned char* puc = reinterpret_cast<const unsigned char*>(ocharGetBuffer(pchar));
    for (int i = 0; i < pchar->iSizeUsed; i++) {
        str += acDigits[puc[i] >> 4];
        str += acDigits[puc[i] & 0xF];
    }
    str += '\'';
    return str;
}

// Writes the lines of one column from the working record: name, position and type, then NULLIF for
// a nullable column. It only reads the positions and the type, so the steps that fill them must
// have run for this same column.
static void _vrkrloadPrintColumnFixed(vrkrloadContext* pctx, const VRKCOL* pcolIn, const VRKCOL* pcolOut,
                                      const vrkucoreData* pcore)
{
    vrkrloadColumn* pcs = &pctx->column;
    _vrkrloadChangeColName(pctx, pcolIn);
    int iColumn = _vrkrloadCard(pctx, _vrkrloadText(pcs->pcharName), 1, 1);
    _vrkrloadDirect(pctx, " ");
    // The name ended its line and one blank was written directly, so the next text starts in
    // column 2 whatever the card writer returned.
    iColumn = 2;
    std::string strPos = _vrkrloadFormat("    POSITION ( %5d ", pcs->iValuePos);
    // Only a packed decimal states its last byte: a start of 11 and 5 bytes give 11 : 15. For
    // other types the start is enough, since the field type or its length says where the value
    // ends.
    if ((pcolOut->ulType & 0xFF) == OSYSIBM_DECIMAL)
        strPos += _vrkrloadFormat(": %-5d", pcs->iValuePos + pcs->iPackedLen - 1);
    // The position text is 24 characters long, or 31 with an end position. Begun in column 2, it
    // leaves 8 blanks or 1 to fill before the type.
    strPos += " ) ";
    iColumn = _vrkrloadCard(pctx, strPos, iColumn, 0);
    // The type starts in column 34.
    if (34 - iColumn > 0 && 34 - iColumn < 20)
        iColumn = _vrkrloadCard(pctx, std::string(static_cast<size_t>(34 - iColumn), ' '), iColumn, 0);
    iColumn = _vrkrloadCard(pctx, _vrkrloadText(pcs->pcharType), iColumn, 0);
    switch (pcs->sTypeForm) {
    case VRKRLOAD_FORM_END:
        _vrkrloadDirect(pctx, "\n");
        iColumn = 1;
        break;
    case VRKRLOAD_FORM_LENGTH: {
        // The length must agree with the width used for the positions. A CHAR of 10 characters at
        // up to 3 bytes each is stated as 30, while a GRAPHIC length is not multiplied.
        uint32_t ulOut = pcolOut->ulType & 0xFF;
        // A CHAR field takes as many bytes as its characters may need in the
        // output code page; a loader that read fewer would lose their end.
        int iLength = (ulOut == OSYSIBM_DATE || ulOut == OSYSIBM_TIME || ulOut == OSYSIBM_TIMESTAMP)
                          ? pcore->sTemplateLen
                      : ulOut == OSYSIBM_CHAR ? pcore->sCharSize * static_cast<int>(pcolOut->ulSubType)
                                              : static_cast<int>(pcolOut->ulSubType);
        _vrkrloadDirect(pctx, " ");
        iColumn = _vrkrloadCard(pctx, _vrkrloadFormat("( %5d ) ", iLength), iColumn + 1, 1);
        break;
    }
    case VRKRLOAD_FORM_SCALE:
        _vrkrloadDirect(pctx, " ");
        // The scale is read from the source column, because the output column is CHAR and has
        // none.
        iColumn = _vrkrloadCard(
            pctx, _vrkrloadFormat("( %5d, %2d ) ", pcolOut->iLength, static_cast<int>(pcolIn->ulSubType & 0xFF)),
            iColumn + 1, 1);
        break;
    default: break;
    }
    if ((pcolOut->usFlags & COL_NULL) == 0)
        return;
    int iIndicator = pcs->pcharNullValue->iSizeUsed;
    int iPos = pcs->iNullIndPos;
    // An indicator of one byte is given by its position alone, a longer one by its range: two
    // bytes from position 16 are written as 16 : 17.
    std::string strClause = iIndicator > 1 ? _vrkrloadFormat("    NULLIF( %5d : %-5d ) = ", iPos, iPos + iIndicator - 1)
                                           : _vrkrloadFormat("    NULLIF( %5d ) = ", iPos);
    if (_vrkrloadIsCharPrintable(pctx)) {
        strClause += '\'';
        strClause += _vrkrloadText(pcs->pcharNullValue);
        strClause += '\'';
    } else {
        strClause += _vrkrloadPrintCharToHex(pcs->pcharNullValue);
    }
    _vrkrloadDirect(pctx, " ");
    _vrkrloadCard(pctx, strClause, iColumn + 1, 1);
}

// Describes the columns in record order, each starting where the one before it ended. Positions
// begin at 1 on every call, so each partition's block states the same layout.
static void _vrkrloadPrintColumnBlock(vrktask* ptaskSelect, vrkrloadContext* pctx)
{
    vrkrloadColumn* pcs = &pctx->column;
    _vrkrloadDirect(pctx, "(\n");
    pcs->ulFlags = 0;
    pcs->iValuePos = 1;
    pcs->iNextPos = 1;
    pcs->iNullIndPos = 0;
    pcs->iPackedLen = 0;
    bool boFirst = true;
    ochaine* pchaine = vrktaskGetSubTasks(ptaskSelect);
    for (vrktask* ptaskCol = pchaine != nullptr ? static_cast<vrktask*>(pchaine->pitemTop) : nullptr;
         ptaskCol != nullptr; ptaskCol = ptaskCol->next) {
        if ((_vrkrloadOwnInt(ptaskCol, TOKEN_ECSOPT, 0) & VRKRLOAD_ECSOPT_PSEUDO) != 0)
            continue;
        VRKCOL* pcolOut = _vrkrloadCol(ptaskCol, TOKEN_COL);
        VRKCOL* pcolIn = _vrkrloadCol(ptaskCol, TOKEN_SOURCECOL);
        vrkucoreData* pcore = _vrkrloadCore(ptaskCol);
        if (pcolOut->iNumero > 0) {
            // The comma is written before a column, not after it, so that columns left out of the
            // statement leave no stray comma and none follows the last one.
            if (!boFirst)
                _vrkrloadDirect(pctx, " ,\n");
            boFirst = false;
        }
        ocharClean(pcs->pcharName);
        ocharClean(pcs->pcharType);
        // The column record is shared by all columns, so its texts, flags and packed length are
        // reset here; what stayed from the last column would show up in this one.
        ocharResetCodePage(pcs->pcharNullValue, pctx->usSbcsCcsid);
        pcs->ulFlags = 0;
        pcs->iValuePos = pcs->iNextPos;
        pcs->iPackedLen = 0;
        pcs->sTypeForm = VRKRLOAD_FORM_NONE;
        pcs->ptaskColumn = ptaskCol;
        _vrkrloadConvertColName(pctx, pcolOut);
        _vrkrloadDetermineSqlType(pctx, pcolIn, pcolOut);
        if (pcolOut->iNumero > 0 && (pcolOut->usFlags & COL_NULL) != 0)
            _vrkrloadDetermineNullValue(ptaskSelect, pctx);
        // Runs for columns without a number too: they are not printed, but their bytes are in the
        // record and must push the following positions on.
        _vrkrloadComputeOffset(ptaskSelect, pctx, pcolOut, pcore);
        if (pcolOut->iNumero > 0)
            _vrkrloadPrintColumnFixed(pctx, pcolIn, pcolOut, pcore);
    }
    _vrkrloadDirect(pctx, "\n)\n");
    // iNextPos is one past the last byte, hence the 1 taken off.
    pctx->iRecordLength = pcs->iNextPos - 1;
}

static void _vrkrloadPrintIntoBlock(vrktask* ptaskSelect, vrkrloadContext* pctx)
{
    if (pctx->pbfPart == nullptr) {
        _vrkrloadPrintTableName(ptaskSelect, pctx);
        _vrkrloadPrintColumnBlock(ptaskSelect, pctx);
        return;
    }
    int32_t iPart = pctx->iCurrentPart;
    // The loop can reach this function for a partition that an output names but that is not in the
    // SELECT's set, so the set is tested again before anything is written.
    if (!obfGet(pctx->pbfPart, static_cast<uint32_t>(iPart)) || !_vrkrloadIsPartConcerned(ptaskSelect, iPart))
        return;
    _vrkrloadPrintTableName(ptaskSelect, pctx);
    _vrkrloadPrintPartBlock(ptaskSelect, iPart, pctx);
    _vrkrloadPrintColumnBlock(ptaskSelect, pctx);
}

// Entry of the dialect. It first puts the load CCSID and the partition set into the context, even
// when there is no open file, then writes either one complete statement or one header followed by
// a block for each partition of this host. Problems are collected in the context's return code by
// the steps below; nothing is returned here.
void _vrkrloadPrintDsntiaul(vrktask* ptaskSelect, vrkrloadContext* pctx)
{
    _vrkrloadSetSbcsCcsid(ptaskSelect, pctx);
    int32_t iParts = _vrkrloadDetermineNbPart(ptaskSelect, pctx);
    if (pctx->pfileLoad == nullptr)
        return;
    if (iParts == 0) {
        _vrkrloadDirect(pctx, "LOAD DATA \n");
        _vrkrloadPrintOptionTs(ptaskSelect, pctx);
        _vrkrloadPrintCcsid(ptaskSelect, pctx);
        _vrkrloadPrintIntoBlock(ptaskSelect, pctx);
        _vrkrloadDirect(pctx, "\n");
        return;
    }
    // Numbers run from 0 up to the size of the set inclusive; those that do not concern this host
    // write nothing. The first one that does gets the header together with its block, the later
    // ones their INTO TABLE block only, so all of them belong to the same LOAD DATA statement.
    for (int32_t iPart = 0; iPart <= iParts; iPart++) {
        pctx->iCurrentPart = iPart;
        if (_vrkrloadIsCardRequired(ptaskSelect, pctx, iPart)) {
            _vrkrloadDirect(pctx, "LOAD DATA \n");
            _vrkrloadPrintOptionTs(ptaskSelect, pctx);
            _vrkrloadPrintCcsid(ptaskSelect, pctx);
            _vrkrloadPrintIntoBlock(ptaskSelect, pctx);
        } else if (_vrkrloadIsPartConcerned(ptaskSelect, iPart)) {
            _vrkrloadPrintIntoBlock(ptaskSelect, pctx);
        }
    }
}
