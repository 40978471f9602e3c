// Subsystem convert/ — output conversion: descriptors, shared routines, one
// file group per format. Uses select, task.
//
// The output conversion core: the per-column conversion descriptor that every
// converter of the four output formats reads, the column type codes that make
// up a conversion key, the registration of the formats' converter tables and
// the small routines all converters share. A descriptor belongs to one unload
// unit (and so one thread) once cloned; nothing here takes a lock.
#pragma once

#include "ochar.h"
#include "ocnvft.h"
#include "oconvert.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <span>
#include <type_traits>

struct VRKCOL;
struct orow;

// ---------------------------------------------------------------------------
// Column type codes: a conversion key is (input code << 16) | output code.

// Low byte of both codes: the data type.
constexpr uint16_t VRKUCORE_T_SMALLINT = 0x01;
constexpr uint16_t VRKUCORE_T_INTEGER = 0x02;
constexpr uint16_t VRKUCORE_T_DECIMAL = 0x03;
constexpr uint16_t VRKUCORE_T_DOUBLE = 0x04;
constexpr uint16_t VRKUCORE_T_REAL = 0x05;
constexpr uint16_t VRKUCORE_T_BIGINT = 0x06;
constexpr uint16_t VRKUCORE_T_CHAR = 0x07;
constexpr uint16_t VRKUCORE_T_VARCHAR = 0x08;
constexpr uint16_t VRKUCORE_T_LONGVARCHAR = 0x09;
constexpr uint16_t VRKUCORE_T_DATE = 0x0A;
constexpr uint16_t VRKUCORE_T_TIME = 0x0B;
constexpr uint16_t VRKUCORE_T_TIMESTAMP = 0x0C;
constexpr uint16_t VRKUCORE_T_GRAPHIC = 0x0D;
constexpr uint16_t VRKUCORE_T_VARGRAPHIC = 0x0E;
constexpr uint16_t VRKUCORE_T_LONGVARGRAPHIC = 0x0F;
constexpr uint16_t VRKUCORE_T_BLOB = 0x10;
constexpr uint16_t VRKUCORE_T_CLOB = 0x11;
constexpr uint16_t VRKUCORE_T_DBCLOB = 0x12;
constexpr uint16_t VRKUCORE_T_VARCHAR_EXPR = 0x20;
constexpr uint16_t VRKUCORE_T_VARGRAPHIC_EXPR = 0x21;
constexpr uint16_t VRKUCORE_T_CONSTANT = 0x30;
constexpr uint16_t VRKUCORE_T_IXF_END = 0x4D;
constexpr uint16_t VRKUCORE_T_IXF_HEADER = 0x4E;

// Input code bits.
constexpr uint16_t VRKUCORE_IN_NULLABLE = 0x0800; // the row carries the column's null mark
constexpr uint16_t VRKUCORE_IN_FETCHED = 0xD000;  // the row was fetched through SQL

// Output code: the format in the high nibble, modifiers below it.
constexpr uint16_t VRKUCORE_OUT_IXF = 0x8000;
constexpr uint16_t VRKUCORE_OUT_DELIMITED = 0xB000;
constexpr uint16_t VRKUCORE_OUT_ASC = 0xC000;
constexpr uint16_t VRKUCORE_OUT_TIA = 0xE000;
constexpr uint16_t VRKUCORE_OUT_FORMAT = 0xF000;
constexpr uint16_t VRKUCORE_OUT_INDICATOR = 0x0800; // the field carries a null indicator
constexpr uint16_t VRKUCORE_OUT_VARIANT = 0x0200;   // binary numbers, or code-page conversion
constexpr uint16_t VRKUCORE_OUT_PACKED = 0x0400;    // packed DECIMAL; a LOB in a file of its own
constexpr uint16_t VRKUCORE_OUT_LLS = 0x0100;       // with 0x0400: LOB location specifier; alone: doubled delimiter

// Date and time output formats (low byte of ASC and DELIMITED output codes).
constexpr uint16_t vrkucoreDateFormat(char cLetter)
{
    return static_cast<uint16_t>(cLetter - 16);
}
constexpr uint16_t vrkucoreTimeFormat(char cLetter)
{
    return static_cast<uint16_t>(cLetter);
}
constexpr uint16_t vrkucoreTimestampFormat(char cLetter)
{
    return static_cast<uint16_t>(cLetter + 5);
}

// Flag bits of ulCoreFlags.
constexpr uint32_t VRKUCORE_F_SEP = 0x4;           // separator before the field
constexpr uint32_t VRKUCORE_F_DELIM = 0x8;         // delimiter around the value
constexpr uint32_t VRKUCORE_F_NULLDELIM = 0x10000; // NULL written as two delimiters
constexpr uint32_t VRKUCORE_F_DEFAULT = 0x80000;   // the source column has a catalog default
constexpr uint32_t VRKUCORE_F_EBCDIC = 0x200000;   // a text field of an EBCDIC record: digits and signs in EBCDIC
// Bits a unit sets in its own descriptor while it runs, each once: what it
// learnt of the column does not change afterwards.
constexpr uint32_t VRKUCDEL_F_CUT_TOLD = 0x01000000;   // DEL: the column's first cut was reported
constexpr uint32_t VRKUCASC_F_IND_KNOWN = 0x02000000;  // ASC: the indicator texts were looked at
constexpr uint32_t VRKUCASC_F_IND_ONE = 0x04000000;    // ASC: both are one byte, kept in aucIndicator
constexpr uint32_t VRKUCDEL_F_DT_CHECKED = 0x08000000; // DEL: the date template's offsets fit the field
constexpr uint32_t VRKUCASC_F_DT_CHECKED = 0x10000000; // ASC: the same

// Converter results. Both lie in the row converter's range below its stop
// level, so the rest of the record is still written, and both carry severity 8:
// the field holds less than the value.
// A value that could not be converted whole into the output code page.
constexpr uint32_t VRKUCORE_E_CONVERT = 0x10A001;
// A varying value whose place or length lies outside its row or its column.
constexpr uint32_t VRKUCORE_E_VALUE = 0x10A002;
// A LOB file name longer than the field that holds it: the field stays blank
// rather than name another file.
constexpr uint32_t VRKUCORE_E_LOBNAME = 0x10A000;
// A value cut to its field, after its last whole character: severity 4.
constexpr uint32_t VRKUCORE_W_CUT = 0x109001;
// A converter that cannot be opened for a CCSID.
constexpr uint32_t VRKUCORE_E_OPEN = 0x0105A017;
// A converter that memory did not let ICU open (after VRK0666F).
constexpr uint32_t VRKUCORE_E_MEMORY = 0x0105A018;

// ---------------------------------------------------------------------------
// The conversion descriptor of one output column. Zero-filled at creation; the
// control step fills it, every unload unit works on a clone of its own.
struct vrkucoreData
{
    uint32_t ulKey; // conversion key; its input half carries 0xD000 for rows fetched through SQL
    uint32_t ulCoreFlags;
    VRKCOL* pcolOut;         // the output column (the sub-task's, or the clone's own copy)
    char cDelim;             // == the byte of charDelim
    ochar charDelim;         // one byte, in the SELECT's mixed CCSID
    ochar charSep;           // zero or one byte
    ochar charDecimal;       // the decimal point: one byte
    ochar charSignPlus;      // sign of a positive DECIMAL: "+" or " "
    int32_t sNullIndPos;     // indicator offset in the field; a value area may pass 32,767 bytes
    int32_t sValuePos;       // value offset in the field
    ochar* pcharNull;        // indicator text of a NULL value; none without NULL option
    ochar* pcharNotNull;     // indicator text of a value; none: the field has no indicator
    ochar* pcharConstant;    // text of a constant pseudo column
    ochar* pcharNullDefault; // value written for NULL where no indicator is, in the source's internal form
    ochar charPad;           // pad string, in the output column's CCSID
    int16_t sTemplateLen;
    char* pcTemplate; // date or time template, code page 850, sTemplateLen bytes
    // The template as a loader's format text ("DD/MM/YYYY", "HH:MM TT"), for
    // LOAD statements; only the control step's descriptor has it
    char* pzcLoadFormat;
    int16_t sPosCentury;
    int16_t sPosYear;
    int16_t sPosMonth;
    int16_t sPosDay;
    int16_t sPosHour;
    int16_t sPosMinute;
    int16_t sPosSecond;
    int16_t sPosMicro;
    int32_t iWorkChars; // iWorkSize / 2 UTF-16 units
    uint16_t usCcsidIn;
    uint16_t usCcsidOut;
    int32_t iWorkSize;           // bytes; a multiple of 4
    unsigned char* pcWorkBuffer; // the UTF-16 pivot, host order
    UConverter* pconvIn;         // source -> UTF-16; none for a UTF-16 source or no conversion
    UConverter* pconvOut;        // UTF-16 -> target; none for a UTF-16 target or no conversion
    int16_t sCharSize;           // bytes per output character
    uint8_t boOwnsColOut;        // a clone owns its copy of pcolOut
    uint8_t boConvertLost;       // the converters could not be reopened for this copy
    uint8_t ucReported;          // VRKUCORE_R_ bits: messages this copy has issued
    uint8_t boSharedWork;        // pcWorkBuffer belongs to the unload unit, not to this copy
    int32_t iHeaderColumn;       // IXF D-record end: the output column of its record's header
    uint32_t ulSubstituted;      // characters the output code page had no equivalent for, substituted
    uint64_t aullSame[2];        // bit b: byte b (below 0x80) converts to itself, alone
    uint16_t* pusByte;           // into a one-byte page: the byte each source byte becomes alone, or 0xFFFF
    uint8_t aucIndicator[2];     // ASC: the one-byte NULL and not-NULL texts, once read
    uint16_t* pusBmp;            // UTF-8 into a one-byte page: the process's table of BMP characters (ocnvft)
    // LOB file names: ASCII into the record's EBCDIC, or none
    const unsigned char* pucEbcdicText;
};

// Bits of ucReported.
constexpr uint8_t VRKUCORE_R_CUT = 0x1;
constexpr uint8_t VRKUCORE_R_VALUE = 0x2;
constexpr uint8_t VRKUCORE_R_LOBNAME = 0x4;
constexpr uint8_t VRKUCORE_R_CONVERT = 0x8;

// Bytes of a field's null indicator: the longer of the NULL and not-NULL texts,
// so that neither is cut and the value keeps one place. The control step, the
// converters and the LOAD statement all use it.
inline int32_t vrkucoreIndicatorWidth(const vrkucoreData* pucoreData)
{
    int iNull = pucoreData->pcharNull != nullptr ? pucoreData->pcharNull->iSizeUsed : 0;
    int iNotNull = pucoreData->pcharNotNull != nullptr ? pucoreData->pcharNotNull->iSizeUsed : 0;
    return std::max({iNull, iNotNull, 0});
}

// A new zero-filled descriptor; none when memory is exhausted.
vrkucoreData* vrkucoreDataCreate() noexcept;

// Gives the descriptor a zero-filled work buffer of at least iSize bytes (rounded
// up to a multiple of 4), replacing any it had. 0, or OCHAR_RC_NO_MEMORY.
[[nodiscard]] uint32_t vrkucoreDataSetWorkBuffer(vrkucoreData* pucoreData, int32_t iSize) noexcept;

// Opens the converters for usCcsidIn and usCcsidOut ("ibm-N", fallback on; none
// for the UTF-16 side 1200) and sets sCharSize from the source's, then the
// target's maximum character size; a UTF-16 target takes 2 bytes per character.
// 0, or VRKUCORE_E_OPEN with the CCSID that failed in *pusCcsidFailed and that
// side left without converter, or VRKUCORE_E_MEMORY when memory ran out.
[[nodiscard]] uint32_t vrkucoreDataOpenConverters(vrkucoreData* pucoreData, uint16_t* pusCcsidFailed) noexcept;

// A deep copy with a work buffer of the same size (zero-filled) and converters
// of its own for the same CCSIDs; none when memory is exhausted. The copy owns
// its copy of the output column.
vrkucoreData* vrkucoreDataClone(vrkucoreData* pucoreData);

// vrkucoreDataClone for one unload unit whose descriptors share one work
// buffer, pcWork of iWorkSize bytes (a multiple of 4, at least the source's),
// which the unit sizes for its longest column and frees after the copies: a
// converter uses the buffer only within one call, and a unit converts one
// column at a time. None when memory is exhausted.
vrkucoreData* vrkucoreDataCloneShared(vrkucoreData* pucoreData, unsigned char* pcWork, int32_t iWorkSize);

// Releases everything the descriptor owns and the descriptor; none is ignored.
void vrkucoreDataDestroy(vrkucoreData* pucoreData);

// Gives the task model the release and copy of conversion descriptors held in
// atoms. Start-up calls it once before any thread.
void vrkucoreRegisterSlots();

// ---------------------------------------------------------------------------
// Shared conversion routines. None allocates.

// The text of a string with a buffer, as ocharGetBuffer gives it. Inline:
// the descriptor's texts (separator, point, pad, indicators) are read for
// every field of every row.
inline const char* vrkucoreText(const ochar* pchar) noexcept
{
    // A varchar-form text starts behind its 2-byte length.
    return pchar->data.pcBuffer + ((pchar->usFlags & OCHAR_F_VARCHAR) != 0 ? 2 : 0);
}

// The first byte of a one-byte text of the descriptor (separator, decimal
// point), 0 when it has none.
inline unsigned char vrkucoreFirstByte(const ochar* pchar) noexcept
{
    if (pchar->data.pcBuffer == nullptr || pchar->iSizeUsed < 1)
        return 0;
    return static_cast<unsigned char>(vrkucoreText(pchar)[0]);
}

// The output position, past the separator (flag 0x4) or delimiter (flag 0x8)
// when one was written. Inline: every field of every row writes one.
inline unsigned char* vrkucorePrintSep1C(const vrkucoreData* pucoreData, unsigned char* pcOut) noexcept
{
    if ((pucoreData->ulCoreFlags & VRKUCORE_F_SEP) == 0)
        return pcOut;
    *pcOut = vrkucoreFirstByte(&pucoreData->charSep);
    return pcOut + 1;
}

inline unsigned char* vrkucorePrintDelim1C(const vrkucoreData* pucoreData, unsigned char* pcOut) noexcept
{
    if ((pucoreData->ulCoreFlags & VRKUCORE_F_DELIM) == 0)
        return pcOut;
    *pcOut = static_cast<unsigned char>(pucoreData->cDelim);
    return pcOut + 1;
}

// Copies n bytes in at most two overlapping moves of one width, a library
// call only past 32: the short texts of fields (values, templates) change
// length by column, and a call per field cost more than its bytes.
[[gnu::always_inline]] inline void vrkucoreCopyShort(unsigned char* pcTo, const unsigned char* pcFrom,
                                                     size_t n) noexcept
{
    if (n > 32)
        std::memcpy(pcTo, pcFrom, n);
    else if (n >= 16) {
        std::memcpy(pcTo, pcFrom, 16);
        std::memcpy(pcTo + n - 16, pcFrom + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(pcTo, pcFrom, 8);
        std::memcpy(pcTo + n - 8, pcFrom + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(pcTo, pcFrom, 4);
        std::memcpy(pcTo + n - 4, pcFrom + n - 4, 4);
    } else if (n >= 2) {
        std::memcpy(pcTo, pcFrom, 2);
        std::memcpy(pcTo + n - 2, pcFrom + n - 2, 2);
    } else if (n == 1)
        *pcTo = *pcFrom;
}

// A whole record of a page, for the record converters' run over several.
struct vrkucoreRecordSpan
{
    const unsigned char* pcRecord;
    int32_t iLength;
};

// The n bytes at pc (1 to 8) as the low end of a word, the rest zero: two
// overlapping loads joined in a register. Assembled in a buffer on the stack
// instead, the word's load straddles two stores and waits for both to retire,
// which cost more than the rest of a short field's work.
[[gnu::always_inline]] inline uint64_t vrkucoreLoadShort(const unsigned char* pc, size_t n) noexcept
{
    if (n >= 8) {
        uint64_t ull;
        std::memcpy(&ull, pc, 8);
        return ull;
    }
    if (n >= 4) {
        uint32_t ulLow, ulHigh;
        std::memcpy(&ulLow, pc, 4);
        std::memcpy(&ulHigh, pc + n - 4, 4);
        return ulLow | uint64_t{ulHigh} << (8 * (n - 4));
    }
    if (n >= 2) {
        uint16_t usLow, usHigh;
        std::memcpy(&usLow, pc, 2);
        std::memcpy(&usHigh, pc + n - 2, 2);
        return usLow | uint64_t{usHigh} << (8 * (n - 2));
    }
    return n == 1 ? pc[0] : 0;
}

// Whether a byte of the word ull has its high bit set (HIGH) or is the
// delimiter, whose copies fill ullDelims. Inline by force: as a lambda the
// compiler made it a call per word.
template <bool HIGH, bool DELIM>
[[gnu::always_inline]] inline bool vrkucoreWordHit(uint64_t ull, uint64_t ullDelims) noexcept
{
    constexpr uint64_t ullOnes = 0x0101010101010101, ullHigh = 0x8080808080808080;
    uint64_t ullHit = HIGH ? ull : 0;
    if (DELIM) {
        uint64_t ullX = ull ^ ullDelims;
        ullHit |= (ullX - ullOnes) & ~ullX;
    }
    return (ullHit & ullHigh) != 0;
}

// Whether none of the n bytes at pc has its high bit set (HIGH) or is ucDelim
// (DELIM), read eight bytes a step and the last word short: most values
// are short and hold neither, and then go by one copy.
template <bool HIGH, bool DELIM>
[[gnu::always_inline]] inline bool vrkucoreNoneOf(const unsigned char* pc, size_t n, unsigned char ucDelim) noexcept
{
    const uint64_t ullDelims = uint64_t{0x0101010101010101} * ucDelim;
    uint64_t ull;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::memcpy(&ull, pc + i, 8);
        if (vrkucoreWordHit<HIGH, DELIM>(ull, ullDelims))
            return false;
    }
    if (i == n)
        return true;
    if (n >= 8) {
        std::memcpy(&ull, pc + n - 8, 8);
        return !vrkucoreWordHit<HIGH, DELIM>(ull, ullDelims);
    }
    // Fewer than eight bytes: the rest of the word zero (a zero delimiter
    // only sends the value the long way).
    return !vrkucoreWordHit<HIGH, DELIM>(vrkucoreLoadShort(pc, n), ullDelims);
}

// vrkucoreNoneOf, copying the n bytes to pcTo as it reads them: each word
// is stored once it is seen to hold neither, so that the usual value is read
// once. The delimiter comes in every byte of ullDelims, which a record's
// step makes once. When it gives false, what it stored of the n bytes at
// pcTo is for the caller to write again.
template <bool HIGH, bool DELIM>
[[gnu::always_inline]] inline bool vrkucoreCopyNoneOf(unsigned char* __restrict pcTo,
                                                      const unsigned char* __restrict pc, size_t n,
                                                      uint64_t ullDelims) noexcept
{
    uint64_t ull;
    if (n >= 8) {
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            std::memcpy(&ull, pc + i, 8);
            if (vrkucoreWordHit<HIGH, DELIM>(ull, ullDelims))
                return false;
            std::memcpy(pcTo + i, &ull, 8);
        }
        if (i == n)
            return true;
        std::memcpy(&ull, pc + n - 8, 8);
        if (vrkucoreWordHit<HIGH, DELIM>(ull, ullDelims))
            return false;
        std::memcpy(pcTo + n - 8, &ull, 8);
        return true;
    }
    // Fewer than eight bytes: the rest of the word zero (a zero delimiter
    // only sends the value the long way), stored in two overlapping moves.
    ull = vrkucoreLoadShort(pc, n);
    if (vrkucoreWordHit<HIGH, DELIM>(ull, ullDelims))
        return false;
    if (n >= 4) {
        auto ulHead = static_cast<uint32_t>(ull), ulTail = static_cast<uint32_t>(ull >> (8 * (n - 4)));
        std::memcpy(pcTo, &ulHead, 4);
        std::memcpy(pcTo + n - 4, &ulTail, 4);
    } else if (n >= 2) {
        auto usHead = static_cast<uint16_t>(ull), usTail = static_cast<uint16_t>(ull >> (8 * (n - 2)));
        std::memcpy(pcTo, &usHead, 2);
        std::memcpy(pcTo + n - 2, &usTail, 2);
    } else if (n == 1) {
        *pcTo = static_cast<unsigned char>(ull);
    }
    return true;
}

// Whether byte c is below 0x80 and converts to itself, alone.
[[gnu::always_inline]] inline bool vrkucoreByteSame(const vrkucoreData* pucoreData, unsigned char c) noexcept
{
    return c < 0x80 && (pucoreData->aullSame[c >> 6] >> (c & 63) & 1) != 0;
}

// Whether every byte below 0x80 converts to itself between the descriptor's
// code pages (as UTF-8 into ISO 8859-1 or code page 850), so that an ASCII
// value is its own conversion.
inline bool vrkucoreAsciiSame(const vrkucoreData* pucoreData) noexcept
{
    return (pucoreData->aullSame[0] & pucoreData->aullSame[1]) == ~uint64_t{0} && pucoreData->boConvertLost == 0 &&
           pucoreData->pcWorkBuffer != nullptr;
}

// Sets n bytes at pc to uc: in at most two overlapping stores of one width,
// a library call only past 32, as vrkucoreCopyShort copies.
[[gnu::always_inline]] inline void vrkucoreFillShort(unsigned char* pc, unsigned char uc, size_t n) noexcept
{
    if (n > 32) {
        std::memset(pc, uc, n);
        return;
    }
    const uint64_t ull = 0x0101010101010101 * uc;
    if (n >= 16) {
        std::memcpy(pc, &ull, 8);
        std::memcpy(pc + 8, &ull, 8);
        std::memcpy(pc + n - 16, &ull, 8);
        std::memcpy(pc + n - 8, &ull, 8);
    } else if (n >= 8) {
        std::memcpy(pc, &ull, 8);
        std::memcpy(pc + n - 8, &ull, 8);
    } else if (n >= 4) {
        std::memcpy(pc, &ull, 4);
        std::memcpy(pc + n - 4, &ull, 4);
    } else if (n >= 2) {
        std::memcpy(pc, &ull, 2);
        std::memcpy(pc + n - 2, &ull, 2);
    } else if (n == 1)
        *pc = uc;
}

// The first character of the n UTF-8 bytes at pc (n > 0) by the descriptor's
// BMP table (pusBmp, learnt through its output converter the first time the
// process meets the character): its ocnvft entry, whose low byte is the
// output and whose OCNVFT_BMP_SUBSTITUTED bit says the target has no
// equivalent, with its length in *piLen; OCNVFT_BMP_NONE for a character only
// ICU converts (a four-byte one, a sequence that is no character or is cut).
// A caller that writes a value this way adds one substitution to
// ulSubstituted per marked character once it keeps the value, as ICU would
// have counted it; a value it hands over counts nothing.
[[gnu::always_inline]] inline uint16_t vrkucoreBmpChar(vrkucoreData* pucoreData, const unsigned char* pc, int32_t n,
                                                       int32_t* piLen) noexcept
{
    unsigned char c = pc[0];
    uint32_t u;
    if (c < 0x80) {
        *piLen = 1;
        u = c;
    } else if (c >= 0xC2 && c <= 0xDF && n >= 2 && (pc[1] & 0xC0) == 0x80) {
        *piLen = 2;
        u = (c & 0x1Fu) << 6 | (pc[1] & 0x3Fu);
    } else if ((c & 0xF0) == 0xE0 && n >= 3 && (pc[1] & 0xC0) == 0x80 && (pc[2] & 0xC0) == 0x80) {
        *piLen = 3;
        u = (c & 0x0Fu) << 12 | (pc[1] & 0x3Fu) << 6 | (pc[2] & 0x3Fu);
        // An overlong form is no character; a surrogate's entry sends it to ICU.
        if (u < 0x800)
            return OCNVFT_BMP_NONE;
    } else
        return OCNVFT_BMP_NONE;
    uint16_t us = std::atomic_ref<uint16_t>(pucoreData->pusBmp[u]).load(std::memory_order_relaxed);
    return us != 0 ? us : ocnvftBmpLearn(pucoreData->pusBmp, pucoreData->pconvOut, static_cast<uint16_t>(u));
}

// Converts iLenIn bytes in the source CCSID into at most iCapacity bytes of the
// target CCSID (iWorkSize when iCapacity < 1), through the work buffer; a UTF-16
// side is big-endian. Gives the bytes written. A result longer than iCapacity
// is cut after its last whole character (a stateful target's shift state
// closed) and sets *piRc (when given) to VRKUCORE_W_CUT unless it holds a
// higher code; a value refused by ICU, or longer than the work buffer, sets
// VRKUCORE_E_CONVERT and is traced.
int32_t vrkucoreConvert(vrkucoreData* pucoreData, int32_t iLenIn, const void* pvIn, int32_t iCapacity, void* pvOut,
                        uint32_t* piRc = nullptr) noexcept;

// The length of the longest prefix of the iLen UTF-8 bytes at pc, at most
// iMax, that ends between two characters: a last sequence the bytes hold only
// in part is left out, as when a stored value was cut inside one.
int32_t vrkucoreUtf8Prefix(const unsigned char* pc, int32_t iLen, int32_t iMax) noexcept;

// The length of the longest prefix of the iLen bytes at pc, at most iMax, that
// ends between two characters of the CCSID usCcsid (so a last character that
// the bytes hold only in part is left out); pconv, when given, is a
// converter of that CCSID and decides for multi-byte code pages. A stateful
// EBCDIC prefix that ends in double-byte mode keeps one byte for its shift-in,
// which *pboShiftIn asks the caller to write.
int32_t vrkucoreCharPrefix(const unsigned char* pc, int32_t iLen, int32_t iMax, uint16_t usCcsid, UConverter* pconv,
                           bool* pboShiftIn) noexcept;

// vrkucoreConvert of the first iLenIn bytes of a longer value: a character
// they end inside is left out, with VRKUCORE_W_CUT.
int32_t vrkucoreConvertPrefix(vrkucoreData* pucoreData, int32_t iLenIn, const void* pvIn, int32_t iCapacity,
                              void* pvOut, uint32_t* piRc = nullptr) noexcept;

// The table by which a delimiter ucDelim is told in text of usCcsid; none
// where every byte that equals it is that character: a page of one byte a
// character, and UTF-8 for a delimiter below 0x80, which no other character
// holds (its values keep the copy a word at a time).
inline const ocnvftChars* vrkucoreDelimChars(uint16_t usCcsid, unsigned char ucDelim) noexcept
{
    return usCcsid == 1208 && ucDelim < 0x80 ? nullptr : ocnvftCharsOf(usCcsid);
}

// Copies the n bytes of text at pc, of the mixed code page whose table is
// pchars, to pcOut, each one-byte character ucDelim twice (a byte of a
// double-byte character that equals it is no delimiter); stops before the
// first character that would pass pcLimit, with *pboCut. Gives the end written.
unsigned char* vrkucoreCopyDoubled(const ocnvftChars* pchars, const unsigned char* pc, int32_t n, unsigned char ucDelim,
                                   unsigned char* pcOut, const unsigned char* pcLimit, bool* pboCut) noexcept;

// vrkucoreConvert with every delimiter of the output doubled (in a mixed
// code page only the one-byte characters, never a byte of a double-byte one); *piDoubled
// counts the doublings of a byte output (0 for UTF-16 output, whose doubled
// units are in the result). A byte output needs room for the doublings too.
int32_t vrkucoreConvertDD(vrkucoreData* pucoreData, int32_t iLenIn, const void* pvIn, int32_t iCapacity, void* pvOut,
                          int32_t* piDoubled, uint32_t* piRc = nullptr) noexcept;

// A converter's result after its messages: a damaged value (VRKU388E reason
// 5), a value that could not be converted (reason 6), a LOB cut to its field
// (iLimit > 0: VRKU441W) or a LOB file name too long for its field (VRKU392E)
// is reported once per descriptor copy (one copy per unload unit), so that a
// table of such rows does not flood the output; every row still returns its
// code. Gives iRc.
[[nodiscard]] uint32_t vrkucoreReport(vrkucoreData* pucoreData, uint32_t iRc, int32_t iLimit = 0) noexcept;

// The warning of a unit whose conversions substituted characters: the output
// lost what it cannot hold, which the run's code shows.
constexpr uint32_t VRKUCORE_W_SUBSTITUTED = 0x109003;

// When this copy substituted characters since the last call, issues one
// VRKU427W naming the column and the count, clears the count and gives
// VRKUCORE_W_SUBSTITUTED; else 0. A unit calls it for each column at its end.
[[nodiscard]] uint32_t vrkucoreReportSubstituted(vrkucoreData* pucoreData) noexcept;

// The text of a DOUBLE (boReal false) or REAL value in the fewest
// significant digits that read back as the same value of its type (at most
// 17 and 9), upper case and without the locale: scientific ("1.6777216E+07"),
// or, when boGeneral, fixed for decimal exponents from -4 to below 15
// (DOUBLE) or 6 (REAL) and scientific beyond, as %G places them. Gives the
// length, at most 24; pc holds at least 32 bytes.
int32_t vrkucoreFloatText(double d, bool boReal, bool boGeneral, char* pc) noexcept;

// "00" to "99" from ZERO on: integers are written two digits a step, and a
// 64-bit value as 8-digit groups of 32-bit arithmetic, which costs far less
// than a 64-bit division per digit pair.
template <unsigned char ZERO>
inline constexpr std::array<char, 200> gakUcoreDigitPairs = [] {
    std::array<char, 200> ak{};
    for (int i = 0; i < 100; i++) {
        ak[static_cast<size_t>(2 * i)] = static_cast<char>(ZERO + i / 10);
        ak[static_cast<size_t>(2 * i + 1)] = static_cast<char>(ZERO + i % 10);
    }
    return ak;
}();

// The EBCDIC digit 0 and minus sign, the same in every EBCDIC code page.
constexpr unsigned char VRKUCORE_EBCDIC_ZERO = 0xF0;
constexpr unsigned char VRKUCORE_EBCDIC_MINUS = 0x60;

template <unsigned char ZERO>
[[gnu::always_inline]] inline void vrkucoreDigitPair(unsigned char* pc, uint32_t ul) noexcept
{
    std::memcpy(pc, &gakUcoreDigitPairs<ZERO>[2 * ul], 2);
}

// Exactly 8 digits of ul (below 10^8), leading zeros kept.
template <unsigned char ZERO>
[[gnu::always_inline]] inline unsigned char* vrkucoreDigits8(unsigned char* pc, uint32_t ul) noexcept
{
    uint32_t ulHigh = ul / 10000, ulLow = ul % 10000;
    vrkucoreDigitPair<ZERO>(pc, ulHigh / 100);
    vrkucoreDigitPair<ZERO>(pc + 2, ulHigh % 100);
    vrkucoreDigitPair<ZERO>(pc + 4, ulLow / 100);
    vrkucoreDigitPair<ZERO>(pc + 6, ulLow % 100);
    return pc + 8;
}

// Exactly 16 digits: the 8 of ulHigh, then the 8 of ulLow (each below
// 10^8), leading zeros kept, in one store. Both values go through vector
// lanes at once: each is split into its two 4-digit halves by 10^4, every
// half is copied into four 16-bit lanes, multiplied by the fixed-point
// inverses of 10^3, 10^2, 10^1 and 10^0 (its leading 1 to 4 digits), and
// each lane less ten times its neighbour's is one digit. The inverses are
// exact for halves below 10^4, scaled by 4 first for their precision.
template <unsigned char ZERO>
[[gnu::always_inline]] inline unsigned char* vrkucoreDigits16(unsigned char* pc, uint32_t ulHigh,
                                                              uint32_t ulLow) noexcept
{
    const __m128i x = _mm_set_epi64x(ulLow, ulHigh);
    // x / 10^4 as the compiler divides a 32-bit word: by 2^45 / 10^4, rounded up.
    const __m128i xQuot = _mm_srli_epi64(_mm_mul_epu32(x, _mm_set1_epi32(static_cast<int>(0xD1B71759))), 45);
    const __m128i xRem = _mm_sub_epi32(x, _mm_mul_epu32(xQuot, _mm_set1_epi32(10000)));
    // The four halves scaled by 4, as 16-bit lanes 0, 1 (ulHigh) and 4, 5 (ulLow).
    const __m128i xHalves = _mm_slli_epi64(_mm_or_si128(xQuot, _mm_slli_epi64(xRem, 16)), 2);
    const __m128i xInverse = _mm_set_epi16(-32768, 13108, 5243, 8389, -32768, 13108, 5243, 8389);
    const __m128i xShift = _mm_set_epi16(-32768, 1 << 13, 1 << 11, 1 << 7, -32768, 1 << 13, 1 << 11, 1 << 7);
    auto digits = [&](__m128i xTwo) {
        // Each half in four lanes: its leading 1, 2, 3 and 4 digits.
        __m128i xLead = _mm_unpacklo_epi32(xTwo, xTwo);
        xLead = _mm_mulhi_epu16(_mm_mulhi_epu16(xLead, xInverse), xShift);
        return _mm_sub_epi16(xLead, _mm_slli_epi64(_mm_mullo_epi16(xLead, _mm_set1_epi16(10)), 16));
    };
    const __m128i xDigits =
        _mm_packus_epi16(digits(_mm_unpacklo_epi16(xHalves, xHalves)), digits(_mm_unpackhi_epi16(xHalves, xHalves)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pc), _mm_add_epi8(xDigits, _mm_set1_epi8(static_cast<char>(ZERO))));
    return pc + 16;
}

// The digits of ul (below 10^4) without leading zeros; "0" for 0.
template <unsigned char ZERO>
[[gnu::always_inline]] inline unsigned char* vrkucoreDigitsUpTo4(unsigned char* pc, uint32_t ul) noexcept
{
    if (ul >= 100) {
        // ul / 100 for ul below 10^4 (exact up to 43698) by a multiply: the
        // compiler may divide where it thinks the path cold, as the top group
        // of a 19-digit BIGINT is.
        uint32_t ulHigh = ul * 5243 >> 19, ulLow = ul - 100 * ulHigh;
        if (ulHigh >= 10) {
            vrkucoreDigitPair<ZERO>(pc, ulHigh);
            vrkucoreDigitPair<ZERO>(pc + 2, ulLow);
            return pc + 4;
        }
        *pc = static_cast<unsigned char>(ZERO + ulHigh);
        vrkucoreDigitPair<ZERO>(pc + 1, ulLow);
        return pc + 3;
    }
    if (ul >= 10) {
        vrkucoreDigitPair<ZERO>(pc, ul);
        return pc + 2;
    }
    *pc = static_cast<unsigned char>(ZERO + ul);
    return pc + 1;
}

// The digits of ul (below 10^8) without leading zeros; "0" for 0. Split in
// two groups of four by one division: each group's digits then follow from
// one more, where a loop over pairs from the right divided once a pair and
// counted the digits first.
template <unsigned char ZERO>
[[gnu::always_inline]] inline unsigned char* vrkucoreDigitsUpTo8(unsigned char* pc, uint32_t ul) noexcept
{
    if (ul < 10000)
        return vrkucoreDigitsUpTo4<ZERO>(pc, ul);
    uint32_t ulHigh = ul / 10000, ulLow = ul - 10000 * ulHigh;
    pc = vrkucoreDigitsUpTo4<ZERO>(pc, ulHigh);
    uint32_t ulLowHigh = ulLow / 100;
    vrkucoreDigitPair<ZERO>(pc, ulLowHigh);
    vrkucoreDigitPair<ZERO>(pc + 2, ulLow - 100 * ulLowHigh);
    return pc + 4;
}

// The decimal text of v, a value of W bytes (2, 4 or 8), at pc: MINUS first
// when negative, the digits from ZERO on; gives its end. At most 20 bytes
// (INT64_MIN). Inline for the record converters, whose SMALLINT and INTEGER
// take 32-bit arithmetic only.
template <unsigned char ZERO, unsigned char MINUS, int W>
[[gnu::always_inline]] inline unsigned char* vrkucoreIntTextOf(unsigned char* pc, int64_t v) noexcept
{
    using Word = std::conditional_t<W == 8, uint64_t, uint32_t>;
    auto u = static_cast<Word>(v);
    if (v < 0) {
        *pc++ = MINUS;
        u = 0 - u; // the lowest value too: its magnitude fits the unsigned word
    }
    constexpr Word u1e8 = 100000000;
    if (u < u1e8)
        return vrkucoreDigitsUpTo8<ZERO>(pc, static_cast<uint32_t>(u));
    auto ulLow = static_cast<uint32_t>(u % u1e8);
    Word uHigh = u / u1e8;
    if (W != 8 || uHigh < u1e8) {
        pc = vrkucoreDigitsUpTo8<ZERO>(pc, static_cast<uint32_t>(uHigh));
    } else {
        // At most 20 digits: the top group holds 4 at most.
        pc = vrkucoreDigitsUpTo8<ZERO>(pc, static_cast<uint32_t>(uHigh / u1e8));
        return vrkucoreDigits16<ZERO>(pc, static_cast<uint32_t>(uHigh % u1e8), ulLow);
    }
    return vrkucoreDigits8<ZERO>(pc, ulLow);
}

// The decimal text of v at pc, "-" first when negative, in ASCII; gives its
// end. At most 20 bytes (INT64_MIN).
unsigned char* vrkucoreIntText(unsigned char* pc, int64_t v) noexcept;

// Rewrites n bytes of the C locale's text (digits, signs, points, letters,
// blanks and the separators of dates and times) into their EBCDIC form, the
// same in every EBCDIC code page but those that keep their lowercase letters
// elsewhere (vrkucoreEbcdicTextTable); bytes outside that set are left alone.
void vrkucoreEbcdicText(unsigned char* pc, int32_t n) noexcept;

// The 256 bytes that ASCII text becomes in the EBCDIC code page usCcsid (a
// byte without a one-byte equivalent there keeps its common EBCDIC form), or
// none when that code page holds every character where vrkucoreEbcdicText
// puts it. Made once per code page, under a lock; the tables stay for the
// process.
[[nodiscard]] const unsigned char* vrkucoreEbcdicTextTable(uint16_t usCcsid) noexcept;

// vrkucoreEbcdicText when the descriptor's field belongs to an EBCDIC record,
// through the descriptor's own table where it has one.
inline void vrkucoreRecordText(const vrkucoreData* pucoreData, unsigned char* pc, int32_t n) noexcept
{
    if ((pucoreData->ulCoreFlags & VRKUCORE_F_EBCDIC) == 0)
        return;
    if (pucoreData->pucEbcdicText == nullptr) {
        vrkucoreEbcdicText(pc, n);
        return;
    }
    for (int32_t i = 0; i < n; i++)
        pc[i] = pucoreData->pucEbcdicText[pc[i]];
}

// The eight digit characters of a packed date (its four bytes at pc) in one
// word, in memory order from the word's low end: each packed byte in a
// 16-bit lane (one load, widened in a vector register), then split into its
// high digit and its low one. The digits are those from ucZero on ('0', or
// EBCDIC's 0xF0).
[[gnu::always_inline]] inline uint64_t vrkucoreDateDigits(const unsigned char* pc, unsigned char ucZero = '0') noexcept
{
    uint32_t ul;
    std::memcpy(&ul, pc, 4);
    auto x = static_cast<uint64_t>(
        _mm_cvtsi128_si64(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(ul)), _mm_setzero_si128())));
    return (x >> 4 & 0x000F000F000F000F) | (x & 0x000F000F000F000F) << 8 | uint64_t{0x0101010101010101} * ucZero;
}

// The two digit characters of a packed byte, high digit in the high byte.
// Inline: every packed date, time and decimal byte of every row comes here.
inline uint16_t vrkucoreConvertUNPACK(unsigned char c) noexcept
{
    return static_cast<uint16_t>(0x3030 | (c >> 4) << 8 | (c & 0x0F));
}

// The digits of a packed decimal of precision p (1 to 31) and scale s (0 to
// p) at pc, with the point before the s fraction digits (last when s is 0);
// returns the end, pc + p + 1. Writes nothing past it. The digits are those
// from ucZero on: EBCDIC's are 0xF0 to 0xF9.
unsigned char* vrkucorePackedDigits(const unsigned char* pcPacked, int p, int s, unsigned char ucPoint,
                                    unsigned char* pc, unsigned char ucZero = '0') noexcept;

// Day of the year (1 to 366) of a packed DATE (4 BCD bytes, year, month, day,
// as one big-endian word), or of an ISO text "YYYY-MM-DD"; 0 for a month
// outside 1 to 12.
int32_t vrkucoreGetQuantieme(uint32_t ulDate) noexcept;
int32_t vrkucoreGetQuantiemeDB2(const char* pzcDate) noexcept;

// Copies n bytes reversed (big-endian row values to little-endian) or as stored.
// Inline: a number's width is known where it is copied, and its reversal is
// then one swap of a word.
[[gnu::always_inline]] inline void vrkucoreCopyLE(void* pvTarget, const void* pvSource, int32_t n) noexcept
{
    if (n == 2) {
        uint16_t us;
        std::memcpy(&us, pvSource, 2);
        us = __builtin_bswap16(us);
        std::memcpy(pvTarget, &us, 2);
    } else if (n == 4) {
        uint32_t ul;
        std::memcpy(&ul, pvSource, 4);
        ul = __builtin_bswap32(ul);
        std::memcpy(pvTarget, &ul, 4);
    } else if (n == 8) {
        uint64_t ull;
        std::memcpy(&ull, pvSource, 8);
        ull = __builtin_bswap64(ull);
        std::memcpy(pvTarget, &ull, 8);
    } else {
        auto* pcT = static_cast<unsigned char*>(pvTarget);
        auto* pcS = static_cast<const unsigned char*>(pvSource);
        for (int32_t i = 0; i < n; i++)
            pcT[i] = pcS[n - 1 - i];
    }
}
void vrkucoreCopyBE(void* pvTarget, const void* pvSource, int32_t n) noexcept;

// ---------------------------------------------------------------------------
// Module: registers the converter tables of the output formats once per
// process, before any fork or thread. 0, or the first failing table's code.
[[nodiscard]] uint32_t vrkucoreInitModule() noexcept;
// Releases the registry when this module initialised it.
void vrkucoreDestroyModule() noexcept;

// The converter of constant columns, for every format: copies the input
// column's once-converted value (its default-value field, its length word
// bytes) to the output position. 0, or VRKUCORE_E_VALUE for a constant cut at
// the end of the output row.
[[nodiscard]] uint32_t vrkucoreCsteExpr(orow* prowIn, orow* prowOut) noexcept;

// The converter table of each output format. A format's module defines its
// table; the list of the formats built in is vrkucore_formats.cpp, and a
// column of a format without a table is refused with VRKI154E.
struct vrkucoreFormat
{
    const char* pzcName;
    const oconvertTabLine* ptabLine; // ends with a line of key 0
};
extern const std::span<const vrkucoreFormat> gakUcoreFormats;
