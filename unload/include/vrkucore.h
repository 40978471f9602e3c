// The per-output-column conversion descriptor: the field syntax of the output
// format, the null-indicator texts and their place in the field, the pad
// string, the date and time template and the code-page conversion state. The
// control step builds one per output column (the COREDATA atom of the column's
// sub-task); every unload unit converts with clones of its own.
#pragma once

#include "ochar.h"

#include <cstdint>

struct UConverter;
struct VRKCOL;

// Flag bits of ulCoreFlags.
constexpr uint32_t VRKUCORE_F_SEP = 0x4;           // the separator goes before the field
constexpr uint32_t VRKUCORE_F_DELIM = 0x8;         // the delimiter goes around the value
constexpr uint32_t VRKUCORE_F_NULLDELIM = 0x10000; // NULL is written as two delimiters
constexpr uint32_t VRKUCORE_F_DEFAULT = 0x80000;   // the source column has a catalog default

struct vrkucoreData
{
    uint32_t ulKey;          // conversion key; set before cloning on the SQL path only
    uint32_t ulCoreFlags;    // VRKUCORE_F_*
    VRKCOL* pcolOut;         // the output column (the COL atom's; a clone owns a copy)
    char cDelim;             // the string delimiter in the SELECT's mixed CCSID
    ochar charDelim;         // one byte
    ochar charSep;           // zero or one byte
    ochar charDecimal;       // the decimal point; its byte count enters ASC decimal widths
    ochar charSignPlus;      // sign of a positive DECIMAL, code page 850
    int16_t sNullIndPos;     // indicator offset in the field; above 0 when it follows the value
    int16_t sValuePos;       // value offset in the field
    ochar* pcharNull;        // indicator text of a NULL value, or none
    ochar* pcharNotNull;     // indicator text of a value; none: the field has no indicator
    ochar* pcharConstant;    // text of a constant pseudo column (the record end)
    ochar* pcharNullDefault; // value written for NULL where no indicator is written
    ochar charPad;           // the pad string in the output column's CCSID
    int16_t sTemplateLen;    // bytes of the date or time template: the field width
    char* pcTemplate;        // the template text, code page 850
    int16_t sPosCentury;
    int16_t sPosYear;
    int16_t sPosMonth;
    int16_t sPosDay;
    int16_t sPosHour;
    int16_t sPosMinute;
    int16_t sPosSecond;
    int16_t sPosMicro;
    int32_t iWorkChars;      // iWorkSize / 2
    uint16_t usCcsidIn;
    uint16_t usCcsidOut;
    int32_t iWorkSize;       // bytes of the work buffer, a multiple of 4
    char* pcWorkBuffer;      // the UTF-16 pivot of every conversion
    UConverter* pconvIn;     // source CCSID to UTF-16, or none
    UConverter* pconvOut;    // UTF-16 to the target CCSID, or none
    int16_t sCharSize;       // bytes per output character
};

// A zero-filled descriptor; none when memory runs out.
vrkucoreData* vrkucoreDataCreate();
// Releases what the descriptor owns and the record; 0.
int vrkucoreDataDestroy(vrkucoreData* pcoreData);
// A deep copy with a work buffer and converters of its own.
vrkucoreData* vrkucoreDataClone(vrkucoreData* pcoreData);
