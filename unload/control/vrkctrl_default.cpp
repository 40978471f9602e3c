// The defaults of each output format, placed on the SELECT before its columns
// are checked: separators, delimiters, date and time formats, the record end,
// the pad and the null-indicator texts. How strongly a default applies (it
// replaces, fills a gap, fills a gap below the installation values, or is
// added) is part of the format.
#include "vrkctrl_int.h"

#include "oassert.h"
#include "ofail.h"
#include "ochar.h"
#include "ocnvft.h"
#include "omsgs.h"
#include "vrk3udb.h"
#include "vrkatom.h"
#include "vrktask.h"

#include <string>

OMSGS_MODULE("$CTRL", "$CTRLD");

namespace {

vrkatom* _ctrlText850(int iSlot, const std::string& str)
{
    ochar* pchar = ocharCreateFromFixed(str.data(), static_cast<int>(str.size()), OCHAR_CCSID_850);
    vrkatom* patom = pchar != nullptr ? vrkatomCreateChar(vrktaskTokenName(iSlot), pchar, nullptr, nullptr) : nullptr;
    if (patom == nullptr)
        ocharDestroy(pchar);
    return patom;
}

vrkatom* _ctrlType(int iSlot, int32_t iType, char cLetter)
{
    return vrkatomCreateType(vrktaskTokenName(iSlot), iType, cLetter, nullptr, nullptr);
}

// The ways a default applies. Each is false when memory did not allow the
// atom: a default left out would change the file without a word.
[[nodiscard]] bool _ctrlReplace(vrktask* ptask, vrkatom* patom)
{
    return ctrlReplace(ptask, patom);
}
// Adds the atom unless lookup finds one already (the atom is then dropped).
[[nodiscard]] bool _ctrlAddUnless(vrktask* ptask, vrkatom* patom, vrkatom* (*procLookup)(vrktask*, const char*))
{
    if (patom == nullptr)
        return false;
    if (procLookup(ptask, patom->pname) == nullptr)
        return ctrlAdd(ptask, patom);
    vrkatomDestroy(patom);
    return true;
}
[[nodiscard]] bool _ctrlFill(vrktask* ptask, vrkatom* patom)
{
    return _ctrlAddUnless(ptask, patom, vrktaskDetermineAtom);
}
[[nodiscard]] bool _ctrlFillBelowParmlib(vrktask* ptask, vrkatom* patom)
{
    return _ctrlAddUnless(ptask, patom, vrktaskFindAtom);
}

// The code of a SELECT whose defaults memory did not allow.
[[nodiscard]] uint32_t _ctrlDefaults(bool boOk)
{
    return boOk ? 0 : orcNoMemory(VRKCONTROL_RC_MEMORY, "FILLING IN THE DEFAULTS OF A SELECT");
}

// The mixed CCSID of the inherited CCSID option: the output code page.
uint16_t _ctrlOutputCcsid(vrktask* ptaskSelect)
{
    vrkatom* patom = vrktaskInheritedAtom(ptaskSelect, TOKEN_CCSID);
    OASSERT("CCSID Missing" && patom != NULL);
    return patom->value.aus[1];
}

// A copy of the bytes in the output code page; none when it could not be made
// (a text left in its own code page would be wrong in the file).
ochar* _ctrlConverted(const char* pcBytes, int iLen, uint16_t usFrom, uint16_t usTo)
{
    ochar* pchar = ocharCreateFromFixed(pcBytes, iLen, usFrom);
    if (pchar != nullptr && usTo != 0 && usTo != usFrom && ocharConvert(pchar, usTo) != 0) {
        omsgsDebug("default text not converted to %d\n", usTo);
        ocharDestroy(pchar);
        return nullptr;
    }
    return pchar;
}

vrkatom* _ctrlConvertedText(int iSlot, const char* pcBytes, uint16_t usTo)
{
    ochar* pchar = _ctrlConverted(pcBytes, 1, OCHAR_CCSID_850, usTo);
    vrkatom* patom = pchar != nullptr ? vrkatomCreateChar(vrktaskTokenName(iSlot), pchar, nullptr, nullptr) : nullptr;
    if (patom == nullptr)
        ocharDestroy(pchar);
    return patom;
}

// The indicator texts of DSNTIAUL and ASC output, always in the output code
// page: those given below the installation values, else the format's pair.
// False when memory did not allow them.
[[nodiscard]] bool _ctrlNullRule(vrktask* ptaskSelect, const char* pcNull, uint16_t usNullCcsid, const char* pcNotNull,
                                 uint16_t usNotNullCcsid)
{
    uint16_t usOut = _ctrlOutputCcsid(ptaskSelect);
    vrkatom* patomNull = vrktaskFindAtom(ptaskSelect, vrktaskTokenName(TOKEN_NULL));
    const ochar* pcharNull = nullptr;
    const ochar* pcharNotNull = nullptr;
    ochar* pcharDefaultNull = nullptr;
    ochar* pcharDefaultNotNull = nullptr;
    if (patomNull != nullptr) {
        pcharNull = patomNull->value.apchar[0];
        pcharNotNull = patomNull->value.apchar[1];
        // NULL OFF: no indicator texts to put in the output code page.
        if (pcharNull == nullptr || pcharNotNull == nullptr)
            return true;
    } else {
        pcharNull = pcharDefaultNull = ocharCreateFromFixed(pcNull, 1, usNullCcsid);
        pcharNotNull = pcharDefaultNotNull = ocharCreateFromFixed(pcNotNull, 1, usNotNullCcsid);
    }
    bool boOk = false;
    if (pcharNull != nullptr && pcharNotNull != nullptr) {
        ochar* pcharA = _ctrlConverted(ocharGetBuffer(pcharNull), pcharNull->iSizeUsed, pcharNull->usCCSID, usOut);
        ochar* pcharB =
            _ctrlConverted(ocharGetBuffer(pcharNotNull), pcharNotNull->iSizeUsed, pcharNotNull->usCCSID, usOut);
        vrkatom* patom = pcharA != nullptr && pcharB != nullptr
                             ? vrkatomCreateDoubleChar(vrktaskTokenName(TOKEN_NULL), pcharA, pcharB, nullptr, nullptr)
                             : nullptr;
        if (patom == nullptr) {
            ocharDestroy(pcharA);
            ocharDestroy(pcharB);
        } else {
            boOk = ctrlReplace(ptaskSelect, patom);
        }
    }
    ocharDestroy(pcharDefaultNull);
    ocharDestroy(pcharDefaultNotNull);
    return boOk;
}

} // namespace

uint32_t _vrkcontrolUdbDefaultDel(vrkcontrol*, vrktask* ptaskSelect)
{
    bool boOk = true;
    boOk &= _ctrlReplace(ptaskSelect, _ctrlText850(TOKEN_SEP, ","));
    boOk &= _ctrlReplace(ptaskSelect, _ctrlText850(TOKEN_DELIM, "\""));
    boOk &= _ctrlReplace(ptaskSelect, _ctrlType(TOKEN_TIMESTAMP, TYPE_ID_TIMESTAMP, 'B'));
    boOk &= _ctrlReplace(ptaskSelect, _ctrlType(TOKEN_TIME, TYPE_ID_TIME, 'A'));
    boOk &= _ctrlReplace(ptaskSelect, _ctrlType(TOKEN_DATE, TYPE_ID_DATE, 'K'));
    boOk &= _ctrlReplace(ptaskSelect, _ctrlText850(TOKEN_TIMEDELIM, "."));
    boOk &= _ctrlReplace(ptaskSelect, _ctrlText850(TOKEN_DATEDELIM, "-"));
    boOk &= _ctrlReplace(ptaskSelect, _ctrlText850(TOKEN_CR, "\n"));
    boOk &= _ctrlReplace(ptaskSelect, _ctrlText850(TOKEN_PADDING, " "));
    return _ctrlDefaults(boOk);
}

uint32_t _vrkcontrolUdbDefaultDelimited(vrkcontrol*, vrktask* ptaskSelect)
{
    bool boOk = true;
    boOk &= _ctrlFill(ptaskSelect, _ctrlText850(TOKEN_SEP, ","));
    boOk &= _ctrlFill(ptaskSelect, _ctrlText850(TOKEN_DELIM, "\""));
    boOk &= _ctrlFill(ptaskSelect, _ctrlType(TOKEN_TIMESTAMP, TYPE_ID_TIMESTAMP, 'B'));
    boOk &= _ctrlFill(ptaskSelect, _ctrlType(TOKEN_TIME, TYPE_ID_TIME, 'A'));
    boOk &= _ctrlFill(ptaskSelect, _ctrlType(TOKEN_DATE, TYPE_ID_DATE, 'K'));
    boOk &= _ctrlReplace(ptaskSelect, _ctrlText850(TOKEN_CR, "\n"));
    boOk &= _ctrlReplace(ptaskSelect, _ctrlText850(TOKEN_PADDING, " "));
    return _ctrlDefaults(boOk);
}

uint32_t _vrkcontrolUdbDefaultIxf(vrkcontrol*, vrktask* ptaskSelect)
{
    bool boOk = true;
    // The C records declare dates, times and timestamps in the PC/IXF character
    // forms of 10, 8 and 26 bytes; any other form would move the fields after
    // them away from the positions the header gives.
    boOk &= _ctrlReplace(ptaskSelect, _ctrlType(TOKEN_DATE, TYPE_ID_DATE, 'C'));
    boOk &= _ctrlReplace(ptaskSelect, _ctrlText850(TOKEN_DATEDELIM, "-"));
    boOk &= _ctrlReplace(ptaskSelect, _ctrlType(TOKEN_TIME, TYPE_ID_TIME, 'A'));
    boOk &= _ctrlReplace(ptaskSelect, _ctrlText850(TOKEN_TIMEDELIM, "."));
    boOk &= _ctrlReplace(ptaskSelect, _ctrlType(TOKEN_TIMESTAMP, TYPE_ID_TIMESTAMP, 'B'));
    return _ctrlDefaults(boOk);
}

uint32_t _vrkcontrolUdbDefaultDsntiaul(vrkcontrol*, vrktask* ptaskSelect)
{
    bool boOk = true;
    uint16_t usOut = _ctrlOutputCcsid(ptaskSelect);
    boOk &= _ctrlReplace(ptaskSelect, _ctrlType(TOKEN_DATE, TYPE_ID_DATE, 'C'));
    boOk &= _ctrlReplace(ptaskSelect, _ctrlConvertedText(TOKEN_DATEDELIM, "-", usOut));
    boOk &= _ctrlReplace(ptaskSelect, _ctrlType(TOKEN_TIME, TYPE_ID_TIME, 'A'));
    boOk &= _ctrlReplace(ptaskSelect, _ctrlConvertedText(TOKEN_TIMEDELIM, ".", usOut));
    boOk &= _ctrlReplace(ptaskSelect, _ctrlType(TOKEN_TIMESTAMP, TYPE_ID_TIMESTAMP, 'B'));
    boOk &= _ctrlFillBelowParmlib(ptaskSelect,
                                  vrkatomCreateInteger(vrktaskTokenName(TOKEN_NULLPOS), EBCDIC_AFT, nullptr, nullptr));
    boOk &= _ctrlNullRule(ptaskSelect, "?", OCHAR_CCSID_850, "\0", OCHAR_CCSID_BIT_DATA);
    boOk &= _ctrlFill(ptaskSelect, _ctrlText850(TOKEN_PADDING, " "));
    return _ctrlDefaults(boOk);
}

uint32_t _vrkcontrolUdbDefaultAsc(vrkcontrol*, vrktask* ptaskSelect)
{
    bool boOk = true;
    uint16_t usOut = _ctrlOutputCcsid(ptaskSelect);
    boOk &= _ctrlFillBelowParmlib(ptaskSelect,
                                  vrkatomCreateInteger(vrktaskTokenName(TOKEN_NULLPOS), EBCDIC_BFO, nullptr, nullptr));
    boOk &= _ctrlNullRule(ptaskSelect, "Y", OCHAR_CCSID_850, "N", OCHAR_CCSID_850);
    boOk &= _ctrlFill(ptaskSelect, _ctrlType(TOKEN_TIMESTAMP, TYPE_ID_TIMESTAMP, 'B'));
    boOk &= _ctrlFill(ptaskSelect, _ctrlType(TOKEN_TIME, TYPE_ID_TIME, 'A'));
    boOk &= _ctrlFill(ptaskSelect, _ctrlType(TOKEN_DATE, TYPE_ID_DATE, 'K'));
    if (vrktaskInheritedInt(ptaskSelect, TOKEN_EOL, EBCDIC_NO) == EBCDIC_YES) {
        char cEnd = (ocharGetFlagCcsid(usOut) & OCHAR_F_EBCDIC) != 0 ? '\x15' : '\x0A';
        ochar* pchar = ocharCreateFromFixed(&cEnd, 1, OCHAR_CCSID_BIT_DATA);
        vrkatom* patom =
            pchar != nullptr ? vrkatomCreateChar(vrktaskTokenName(TOKEN_CR), pchar, nullptr, nullptr) : nullptr;
        if (patom == nullptr)
            ocharDestroy(pchar);
        boOk &= _ctrlReplace(ptaskSelect, patom);
    }
    boOk &= _ctrlFill(ptaskSelect, _ctrlText850(TOKEN_PADDING, " "));
    return _ctrlDefaults(boOk);
}

uint32_t vrkcontrolUdbDetermineDefault(vrkcontrol* pcontrol, vrktask* ptaskSelect, int32_t iFormat)
{
    OASSERT(ptaskSelect != NULL);
    switch (iFormat) {
    case FORMAT_DELIMITED: return _vrkcontrolUdbDefaultDelimited(pcontrol, ptaskSelect);
    case FORMAT_DSNTIAUL: return _vrkcontrolUdbDefaultDsntiaul(pcontrol, ptaskSelect);
    case FORMAT_IXF: return _vrkcontrolUdbDefaultIxf(pcontrol, ptaskSelect);
    case FORMAT_ASC: return _vrkcontrolUdbDefaultAsc(pcontrol, ptaskSelect);
    case FORMAT_DEL: return _vrkcontrolUdbDefaultDel(pcontrol, ptaskSelect);
    default: OASSERT("Unknown Format" && false); return 0;
    }
}
