// Date and time templates: the text of an output field of a DATE, TIME or
// TIMESTAMP column with '0' for each digit and the delimiters in place, its
// length and the offsets of its components, which the converters of every
// format fill. Each format is a layout of components written in order.
#include "vrkctrl_int.h"

#include "oassert.h"
#include "ochar.h"
#include "ofail.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "vrkatom.h"
#include "vrktask.h"
#include "vrkucore.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

OMSGS_MODULE("$CTRLU", "$CTRLUD");

namespace {

// Layout codes: Y four-digit year (century, then year), y two-digit year,
// M month, D day, J day of the year (three digits), H hour, I minutes,
// S seconds, U microseconds (six digits), A the " AM" of the 12-hour form,
// d the date delimiter, t the time delimiter.
const char* const _apzcDate[] = {"MdDdY", "MdDdy", "YdMdD", "ydMdD", "DdMdY", "DdMdy", "YdJ", "ydJ",
                                 "MDY",   "MDy",   "YMD",   "yMD",   "DMY",   "DMy",   "YJ",  "yJ"};
const char* const _apzcTime[] = {"HtItS", "HtI", "HtIA", "HIS", "HI"};
const char* const _apzcStamp[] = {"YdMdDdHtItS", "YdMdDdHtItStU", "YMDHIS", "yMDHIS", "YMDHISU", "yMDHISU"};

// The layout of the option's letter in a table running from 'A', or none.
const char* _ctrlLayout(vrkatom* patom, const char* const* ppzcTable, int iCount)
{
    if (patom == nullptr)
        return nullptr;
    int iIndex = patom->value.ai[1] - 'A';
    return iIndex >= 0 && iIndex < iCount ? ppzcTable[iIndex] : nullptr;
}

uint32_t _ctrlBuild(vrkucoreData* pucoreData, const char* pzcLayout, const ochar* pcharDateDelim,
                    const ochar* pcharTimeDelim)
{
    std::string strDate = ctrlText(pcharDateDelim), strTime = ctrlText(pcharTimeDelim);
    std::string str, strLoad;
    int16_t sCentury = 0, sYear = 0, sMonth = 0, sDay = 0, sHour = 0, sMinute = 0, sSecond = 0, sMicro = 0;
    auto at = [&]() { return static_cast<int16_t>(str.size()); };
    for (const char* pc = pzcLayout; *pc != '\0'; pc++) {
        switch (*pc) {
        case 'Y':
            sCentury = at();
            sYear = static_cast<int16_t>(at() + 2);
            str += "0000";
            strLoad += "YYYY";
            break;
        case 'y':
            sYear = at();
            str += "00";
            strLoad += "YY";
            break;
        case 'M':
            sMonth = at();
            str += "00";
            strLoad += "MM";
            break;
        case 'D':
            sDay = at();
            str += "00";
            strLoad += "DD";
            break;
        case 'J':
            sDay = at();
            str += "000";
            strLoad += "DDD";
            break;
        case 'H':
            sHour = at();
            str += "00";
            strLoad += "HH";
            break;
        case 'I':
            sMinute = at();
            str += "00";
            strLoad += "MM";
            break;
        case 'S':
            sSecond = at();
            str += "00";
            strLoad += "SS";
            break;
        case 'U':
            sMicro = at();
            str += "000000";
            strLoad += "UUUUUU";
            break;
        case 'A':
            // The converters write 'A' or 'P' where the seconds would be.
            sSecond = static_cast<int16_t>(at() + 1);
            str += " AM";
            strLoad += " TT";
            break;
        case 'd':
            str += strDate;
            strLoad += strDate;
            break;
        default:
            str += strTime;
            strLoad += strTime;
            break;
        }
    }
    // The field's length and its digits' offsets are 16-bit: delimiters that
    // would make it longer are refused, not wrapped into a field of another
    // length.
    if (str.size() > size_t{INT16_MAX})
        return orcFail(VRKCONTROL_RC_TEMPLATE_LENGTH, vrku320e,
                       strDate.size() >= strTime.size() ? "DATEDELIM" : "TIMEDELIM");
    std::free(pucoreData->pcTemplate);
    pucoreData->pcTemplate = static_cast<char*>(std::malloc(str.size() + 1));
    if (pucoreData->pcTemplate == nullptr) {
        pucoreData->sTemplateLen = 0;
        return orcNoMemory(VRKCONTROL_RC_MEMORY, "BUILDING A DATE OR TIME TEMPLATE");
    }
    std::memcpy(pucoreData->pcTemplate, str.c_str(), str.size() + 1);
    std::free(pucoreData->pzcLoadFormat);
    pucoreData->pzcLoadFormat = strdup(strLoad.c_str());
    if (pucoreData->pzcLoadFormat == nullptr) {
        pucoreData->sTemplateLen = 0;
        return orcNoMemory(VRKCONTROL_RC_MEMORY, "BUILDING A DATE OR TIME TEMPLATE");
    }
    pucoreData->sTemplateLen = static_cast<int16_t>(str.size());
    pucoreData->sPosCentury = sCentury;
    pucoreData->sPosYear = sYear;
    pucoreData->sPosMonth = sMonth;
    pucoreData->sPosDay = sDay;
    pucoreData->sPosHour = sHour;
    pucoreData->sPosMinute = sMinute;
    pucoreData->sPosSecond = sSecond;
    pucoreData->sPosMicro = sMicro;
    return 0;
}

// A field without a layout would be written as nothing in every record: the
// option that chose none is named with the letters it takes.
uint32_t _ctrlBuildOrRefuse(vrkucoreData* pucoreData, const char* pzcLayout, const char* pzcKeyword,
                            const char* pzcValid, const ochar* pcharDateDelim, const ochar* pcharTimeDelim)
{
    if (pzcLayout == nullptr)
        return orcFail(VRKCONTROL_RC_DATE_LAYOUT, vrku014e, pzcKeyword, pzcValid);
    return _ctrlBuild(pucoreData, pzcLayout, pcharDateDelim, pcharTimeDelim);
}

} // namespace

uint32_t _vrkcontrolUdbDateTemplate(vrkucoreData* pucoreData, vrktask* ptaskEcs, const ochar* pcharDateDelim)
{
    const char* pzcLayout = _ctrlLayout(vrktaskInheritedAtom(ptaskEcs, TOKEN_DATE), _apzcDate, 16);
    return _ctrlBuildOrRefuse(pucoreData, pzcLayout, "DATE", "DATE_X WHERE X IS BETWEEN A AND P", pcharDateDelim,
                              nullptr);
}

uint32_t _vrkcontrolUdbTimeTemplate(vrkucoreData* pucoreData, vrktask* ptaskEcs, const ochar* pcharTimeDelim)
{
    const char* pzcLayout = _ctrlLayout(vrktaskInheritedAtom(ptaskEcs, TOKEN_TIME), _apzcTime, 5);
    return _ctrlBuildOrRefuse(pucoreData, pzcLayout, "TIME", "TIME_X WHERE X IS BETWEEN A AND E", nullptr,
                              pcharTimeDelim);
}

uint32_t _vrkcontrolUdbTimestampTemplate(vrkucoreData* pucoreData, vrktask* ptaskEcs, const ochar* pcharDateDelim,
                                         const ochar* pcharTimeDelim)
{
    const char* pzcLayout = _ctrlLayout(vrktaskInheritedAtom(ptaskEcs, TOKEN_TIMESTAMP), _apzcStamp, 6);
    return _ctrlBuildOrRefuse(pucoreData, pzcLayout, "TIMESTAMP", "TIMESTAMP_X WHERE X IS BETWEEN A AND F",
                              pcharDateDelim, pcharTimeDelim);
}
