// IXF field converters and the IXF conversion table. Every field is written at
// the output position with the width its C record declares; the bytes of a
// slot that no value fills (behind a short varying value, behind the X'FFFF'
// of a NULL, behind a name or a location specifier) are written as X'00', so
// that a row gives the same bytes whatever the output buffer held before and
// whether it was decoded from a page or fetched through SQL. Input values are
// in the row's big-endian forms; IXF numbers are little-endian.
#include "vrkucixf.h"
#include "vrkucixf_int.h"

#include "oassert.h"
#include "obytes.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "orow.h"
#include "vrkcol.h"
#include "vrkucore.h"
#include "vrkucore_record.h"

#include <algorithm>
#include <cstring>

namespace {

// Inline LOB data and LONG values are cut here.
constexpr int32_t IXF_INLINE_MAX = VRKUCIXF_INLINE_MAX;
// A file name or a location specifier occupies this many bytes of its field.
constexpr int32_t IXF_NAME_MAX = 255;
constexpr int32_t IXF_FILEREF_WIDTH = 268; // lengths 12, name 255, one byte
constexpr int32_t IXF_FILEREF_OPTIONS = 2; // read option of a file reference
constexpr char IXF_LLS_NULL[] = "dummy.0.-1/";

// Input layouts of varying values.
enum : int
{
    LAY_VAR,   // 4-byte pair: 16-bit offset and length
    LAY_LONG,  // the pair points to a long-field descriptor: 32-bit length, data offset at byte 8
    LAY_FETCH, // 12-byte fetch slot: offset, capacity, length-or-indicator
    LAY_EXPR,  // expression result: 16-bit length, null flag, the data
};

// LOB forms.
enum : int
{
    LOB_INLINE,
    LOB_FILE,
    LOB_LLS,
};

struct _ixfCol
{
    const vrkucoreData* pucoreData;
    const orowColDef* pcolIn;
    const unsigned char* pcData; // record data: 8 bytes past the buffer start
    int64_t llDataSize;          // bytes from pcData to the end of the input buffer
    const unsigned char* pcSlot; // the column's value or value slot
};

inline void _ixfLe32(unsigned char* pc, uint32_t u)
{
    for (int i = 0; i < 4; i++)
        pc[i] = static_cast<unsigned char>(u >> (8 * i));
}

// iSlot bytes of the column's value or value slot lie inside the input row.
inline _ixfCol _ixfOpen(const orow* prowIn, const orow* prowOut, int iSlot)
{
    _ixfCol c;
    c.pcolIn = &prowIn->pcolDef[prowIn->iCurrentColumn];
    c.pucoreData = static_cast<const vrkucoreData*>(prowOut->pcolDef[prowOut->iCurrentColumn].pData);
    c.pcData = prowIn->pcBufferStart + 8;
    c.llDataSize = prowIn->pcBufferEnd - c.pcData;
    c.pcSlot = c.pcData + c.pcolIn->iOffset;
    OASSERT(c.pucoreData != NULL && c.pcolIn->iOffset >= 0 && c.pcolIn->iOffset + iSlot <= c.llDataSize);
    return c;
}

// The field's value area of W bytes at p lies inside the output row.
inline void _ixfRoom(const orow* prowOut, const unsigned char* p, int64_t W)
{
    OASSERT(W >= 0 && p + W <= prowOut->pcBufferEnd);
}

[[nodiscard]] inline uint32_t _ixfClose(orow* prowIn, orow* prowOut, unsigned char* pcEnd, uint32_t iRc)
{
    if (iRc != 0)
        iRc = vrkucoreReport(static_cast<vrkucoreData*>(prowOut->pcolDef[prowOut->iCurrentColumn].pData), iRc);
    prowOut->pcCurrent = pcEnd;
    prowIn->iCurrentColumn++;
    prowOut->iCurrentColumn++;
    return iRc;
}

// A value cut to the inline form's 32,700 bytes: VRKU441W once per column.
// The descriptor is the unit's own copy: its report bits are the unit's to set.
inline uint32_t _ixfCut(const vrkucoreData* pucoreDataIn)
{
    auto* pucoreData = const_cast<vrkucoreData*>(pucoreDataIn);
    if (pucoreData != nullptr && (pucoreData->ucReported & VRKUCORE_R_CUT) == 0) {
        pucoreData->ucReported |= VRKUCORE_R_CUT;
        omsgsFMTEDO(vrku441w, IXF_INLINE_MAX, pucoreData->pcolOut != nullptr ? pucoreData->pcolOut->iNumero : 0);
    }
    return VRKUCORE_W_CUT;
}

// After the X'FFFF' of a NULL (both rows already on their next column): the
// value area of W bytes is written as zeros and skipped.
inline void _ixfNullSlot(orow* prowOut, int W)
{
    _ixfRoom(prowOut, prowOut->pcCurrent, W);
    std::memset(prowOut->pcCurrent, 0, static_cast<size_t>(W));
    prowOut->pcCurrent += W;
}

// The null test of an N converter: the value area's start, or none for NULL
// (whose field is then finished but for the W bytes of its slot).
template <bool N>
inline unsigned char* _ixfValueArea(const _ixfCol& c, orow* prowIn, orow* prowOut, int iWidth, int W)
{
    unsigned char* pcField = prowOut->pcCurrent;
    if constexpr (N) {
        _ixfRoom(prowOut, pcField, 2);
        if (_vrkucixfNull(c.pucoreData, prowIn, prowOut, pcField, iWidth) != 0) {
            _ixfNullSlot(prowOut, W);
            return nullptr;
        }
    }
    return prowOut->pcCurrent;
}

// ---------------------------------------------------------------------------
// Numbers, CHAR and GRAPHIC: fields of fixed width

// Byte-reversed numbers of N bytes.
template <bool N, int BYTES>
[[nodiscard]] uint32_t _ixfNumber(orow* prowIn, orow* prowOut) noexcept
{
    _ixfCol c = _ixfOpen(prowIn, prowOut, BYTES);
    unsigned char* p = _ixfValueArea<N>(c, prowIn, prowOut, BYTES, BYTES);
    if (p == nullptr)
        return 0;
    _ixfRoom(prowOut, p, BYTES);
    vrkucoreCopyLE(p, c.pcSlot, BYTES);
    return _ixfClose(prowIn, prowOut, p + BYTES, 0);
}

// The width of a DECIMAL (packed), CHAR or GRAPHIC value.
enum : int
{
    FIX_DECIMAL,
    FIX_CHAR,
    FIX_GRAPHIC,
};

template <int FIX>
inline int _ixfFixedWidth(const orowColDef* pcolIn)
{
    if constexpr (FIX == FIX_DECIMAL)
        return static_cast<int>(pcolIn->ulLength >> 8 & 0xFF) / 2 + 1;
    else if constexpr (FIX == FIX_CHAR)
        return static_cast<int>(pcolIn->ulLength);
    else
        return 2 * static_cast<int>(pcolIn->ulLength);
}

// Stored bytes copied as they are.
template <bool N, int FIX>
[[nodiscard]] uint32_t _ixfFixed(orow* prowIn, orow* prowOut) noexcept
{
    int W = _ixfFixedWidth<FIX>(&prowIn->pcolDef[prowIn->iCurrentColumn]);
    _ixfCol c = _ixfOpen(prowIn, prowOut, W);
    unsigned char* p = _ixfValueArea<N>(c, prowIn, prowOut, W, W);
    if (p == nullptr)
        return 0;
    _ixfRoom(prowOut, p, W);
    std::memcpy(p, c.pcSlot, static_cast<size_t>(W));
    if constexpr (FIX == FIX_DECIMAL) {
        // Readers of the format know the signs C and D only.
        p[W - 1] = _vrkucixfSign(p[W - 1]);
    }
    return _ixfClose(prowIn, prowOut, p + W, 0);
}

// ---------------------------------------------------------------------------
// VARCHAR, VARGRAPHIC, LONG forms and expression results

// The width the null test is given: the mark follows the value or slot.
template <int LAY>
constexpr int _ixfMarkOffset()
{
    return LAY == LAY_FETCH ? 8 : LAY == LAY_EXPR ? 2 : 4;
}

template <int LAY>
constexpr int _ixfSlotSize()
{
    return LAY == LAY_FETCH ? 12 : LAY == LAY_EXPR ? 3 : 4;
}

// The data and byte count of a varying value that is not NULL, kept inside the
// input row and within iMax bytes; a value that is not gives VRKUCORE_E_VALUE
// (and is cut, or written empty when its place lies outside the row).
template <int LAY>
[[nodiscard]] uint32_t _ixfVarying(const _ixfCol& c, int iMax, const unsigned char** ppc, int* pn)
{
    int64_t llOffset, llLen;
    if constexpr (LAY == LAY_FETCH) {
        llOffset = static_cast<int32_t>(get_be32({c.pcSlot, 4}, 0));
        llLen = static_cast<int32_t>(get_be32({c.pcSlot + 8, 4}, 0));
    } else if constexpr (LAY == LAY_EXPR) {
        llOffset = c.pcolIn->iOffset + 3;
        llLen = static_cast<int16_t>(get_be16({c.pcSlot, 2}, 0));
    } else {
        llOffset = static_cast<int16_t>(get_be16({c.pcSlot, 2}, 0));
        llLen = static_cast<int16_t>(get_be16({c.pcSlot + 2, 2}, 0));
        if constexpr (LAY == LAY_LONG) {
            if (llOffset < 0 || llOffset + 12 > c.llDataSize) {
                *pn = 0;
                return VRKUCORE_E_VALUE;
            }
            const unsigned char* pcLf = c.pcData + llOffset;
            llLen = static_cast<int32_t>(get_be32({pcLf, 4}, 0));
            llOffset = static_cast<int32_t>(get_be32({pcLf + 8, 4}, 0));
        }
    }
    if (llOffset < 0 || llLen < 0 || llOffset + llLen > c.llDataSize) {
        *pn = 0;
        return VRKUCORE_E_VALUE;
    }
    *ppc = c.pcData + llOffset;
    *pn = static_cast<int>(std::min<int64_t>(llLen, iMax));
    return llLen > iMax ? VRKUCORE_E_VALUE : 0;
}

// A varying string: 2-byte length (bytes, or characters for a graphic value),
// then the data, in a slot of the declared maximum (plain) or of the data
// (TRUNC, and the LONG forms, which end their D record).
template <bool N, int LAY, bool GRAPHIC, bool TRUNC>
[[nodiscard]] uint32_t _ixfVarString(orow* prowIn, orow* prowOut) noexcept
{
    const orowColDef* pcolIn = &prowIn->pcolDef[prowIn->iCurrentColumn];
    constexpr bool LONG = LAY == LAY_LONG;
    // The declared maximum in bytes; a LONG value's 16-bit length word bounds it.
    int iMax = LONG
                   ? IXF_INLINE_MAX
                   : static_cast<int>(std::min<int64_t>((GRAPHIC ? 2 : 1) * int64_t{pcolIn->ulLength}, IXF_INLINE_MAX));
    int W = TRUNC || LONG ? 0 : 2 + iMax;
    _ixfCol c = _ixfOpen(prowIn, prowOut, _ixfSlotSize<LAY>());
    unsigned char* p = _ixfValueArea<N>(c, prowIn, prowOut, _ixfMarkOffset<LAY>(), W);
    if (p == nullptr)
        return 0;
    const unsigned char* pcSrc = nullptr;
    int n = 0;
    uint32_t iRc = _ixfVarying<LAY>(c, iMax, &pcSrc, &n);
    if (GRAPHIC && n % 2 != 0) {
        n--;
        iRc = VRKUCORE_E_VALUE;
    }
    int iEnd = TRUNC || LONG ? 2 + n : W;
    _ixfRoom(prowOut, p, iEnd);
    _vrkucixfLe16(p, static_cast<uint32_t>(GRAPHIC ? n / 2 : n));
    if (n > 0)
        std::memcpy(p + 2, pcSrc, static_cast<size_t>(n));
    std::memset(p + 2 + n, 0, static_cast<size_t>(iEnd - 2 - n));
    return _ixfClose(prowIn, prowOut, p + iEnd, iRc);
}

// ---------------------------------------------------------------------------
// DATE, TIME and TIMESTAMP: the PC/IXF character forms of 10, 8 and 26 bytes

enum : int
{
    DT_DATE,
    DT_TIME,
    DT_TIMESTAMP,
};

template <int DT>
constexpr int _ixfDateWidth()
{
    return DT == DT_DATE ? 10 : DT == DT_TIME ? 8 : 26;
}

// The template, held to the width the C record declares, and the places of
// its components (those that fit it).
struct _ixfPiece
{
    int iTemplate; // offset in the template
    int iSource;   // packed byte, or offset in the ISO text
};

template <int DT>
inline int _ixfPieces(const vrkucoreData* pd, bool boIso, _ixfPiece* ppiece)
{
    const int asOff[] = {pd->sPosCentury, pd->sPosYear,   pd->sPosMonth, pd->sPosDay,       pd->sPosHour,
                         pd->sPosMinute,  pd->sPosSecond, pd->sPosMicro, pd->sPosMicro + 2, pd->sPosMicro + 4};
    // ISO text offsets of the same pairs: yyyy-mm-dd-hh.mm.ss.uuuuuu
    const int aiIso[] = {0, 2, 5, 8, 11, 14, 17, 20, 22, 24};
    int iFirst = DT == DT_TIME ? 4 : 0;
    int iLast = DT == DT_DATE ? 4 : DT == DT_TIME ? 7 : 10;
    int k = 0;
    for (int i = iFirst; i < iLast; i++) {
        ppiece[k].iTemplate = asOff[i];
        // A TIME's text starts with the hour, its packed form with it too.
        ppiece[k].iSource = boIso ? aiIso[i] - (DT == DT_TIME ? 11 : 0) : i - iFirst;
        k++;
    }
    return k;
}

template <int DT>
inline void _ixfTemplate(const vrkucoreData* pd, unsigned char* p)
{
    constexpr int W = _ixfDateWidth<DT>();
    int iLen = std::clamp<int>(pd->sTemplateLen, 0, W);
    if (iLen > 0 && pd->pcTemplate != nullptr)
        std::memcpy(p, pd->pcTemplate, static_cast<size_t>(iLen));
    else
        iLen = 0;
    std::memset(p + iLen, ' ', static_cast<size_t>(W - iLen));
}

// A packed DATE (4 bytes), TIME (3) or TIMESTAMP (10) of a row image.
template <bool N, int DT>
[[nodiscard]] uint32_t _ixfDatePacked(orow* prowIn, orow* prowOut) noexcept
{
    constexpr int W = _ixfDateWidth<DT>();
    constexpr int w = DT == DT_DATE ? 4 : DT == DT_TIME ? 3 : 10;
    _ixfCol c = _ixfOpen(prowIn, prowOut, w);
    unsigned char* p = _ixfValueArea<N>(c, prowIn, prowOut, w, W);
    if (p == nullptr)
        return 0;
    _ixfRoom(prowOut, p, W);
    if constexpr (DT == DT_DATE) {
        // The usual template, YYYY-MM-DD with any separators: the digits in
        // one word, the separators joined in place.
        int16_t asPos[4];
        int32_t iLen;
        const unsigned char* pcText;
        uint8_t ucDate;
        uint64_t ullDate;
        if (vrkucoreRecordDate(c.pucoreData, asPos, &iLen, &pcText, &ucDate, &ullDate) && ucDate == 10) {
            vrkucoreRecordDate10(p, vrkucoreDateDigits(c.pcSlot), ullDate);
            return _ixfClose(prowIn, prowOut, p + W, 0);
        }
    }
    _ixfTemplate<DT>(c.pucoreData, p);
    _ixfPiece apiece[10];
    int k = _ixfPieces<DT>(c.pucoreData, false, apiece);
    for (int i = 0; i < k; i++)
        if (apiece[i].iTemplate >= 0 && apiece[i].iTemplate + 2 <= W) {
            uint16_t us = vrkucoreConvertUNPACK(c.pcSlot[apiece[i].iSource]);
            p[apiece[i].iTemplate] = static_cast<unsigned char>(us >> 8);
            p[apiece[i].iTemplate + 1] = static_cast<unsigned char>(us);
        }
    return _ixfClose(prowIn, prowOut, p + W, 0);
}

// The ISO text of a row fetched through SQL, its indicator behind it.
template <int DT>
[[nodiscard]] uint32_t _ixfDateFetched(orow* prowIn, orow* prowOut) noexcept
{
    constexpr int W = _ixfDateWidth<DT>();
    _ixfCol c = _ixfOpen(prowIn, prowOut, W);
    unsigned char* p = _ixfValueArea<true>(c, prowIn, prowOut, static_cast<int>(c.pcolIn->ulLength), W);
    if (p == nullptr)
        return 0;
    _ixfRoom(prowOut, p, W);
    _ixfTemplate<DT>(c.pucoreData, p);
    _ixfPiece apiece[10];
    int k = _ixfPieces<DT>(c.pucoreData, true, apiece);
    for (int i = 0; i < k; i++)
        if (apiece[i].iTemplate >= 0 && apiece[i].iTemplate + 2 <= W)
            std::memcpy(p + apiece[i].iTemplate, c.pcSlot + apiece[i].iSource, 2);
    return _ixfClose(prowIn, prowOut, p + W, 0);
}

// ---------------------------------------------------------------------------
// BLOB, CLOB and DBCLOB

// The materialised value of a LOB: inline data, a file name or a location
// specifier text, and the LOB's own length in bytes.
struct _ixfLob
{
    const unsigned char* pc;
    int64_t llLen;
    uint32_t ulLobLength;
};

// A row image: the slot points to DB2's LOB descriptor, whose bytes 8-11 hold
// the LOB's length, 12-15 the materialised length and 56-59 its offset.
[[nodiscard]] inline uint32_t _ixfLobImage(const _ixfCol& c, _ixfLob* plob)
{
    int64_t llDesc = static_cast<int16_t>(get_be16({c.pcSlot, 2}, 0));
    if (llDesc < 0 || llDesc + 60 > c.llDataSize) {
        *plob = {nullptr, 0, 0};
        return VRKUCORE_E_VALUE;
    }
    const unsigned char* pcDesc = c.pcData + llDesc;
    int64_t llLen = static_cast<int32_t>(get_be32({pcDesc + 12, 4}, 0));
    int64_t llOffset = static_cast<int32_t>(get_be32({pcDesc + 56, 4}, 0));
    if (llOffset < 0 || llLen < 0 || llOffset + llLen > c.llDataSize) {
        *plob = {nullptr, 0, 0};
        return VRKUCORE_E_VALUE;
    }
    *plob = {c.pcData + llOffset, llLen, get_be32({pcDesc + 8, 4}, 0)};
    return 0;
}

// A fetched row: the 12-byte slot; a text in a LOB file's place is followed
// by the LOB's length, 4 bytes big-endian.
[[nodiscard]] inline uint32_t _ixfLobFetched(const _ixfCol& c, int iForm, _ixfLob* plob)
{
    int64_t llOffset = static_cast<int32_t>(get_be32({c.pcSlot, 4}, 0));
    int64_t llLen = static_cast<int32_t>(get_be32({c.pcSlot + 8, 4}, 0));
    int64_t llTail = iForm == LOB_FILE ? 4 : 0;
    if (llOffset < 0 || llLen < 0 || llOffset + llLen + llTail > c.llDataSize) {
        *plob = {nullptr, 0, 0};
        return VRKUCORE_E_VALUE;
    }
    uint32_t ulLob = iForm == LOB_FILE ? get_be32({c.pcData + llOffset + llLen, 4}, 0) : static_cast<uint32_t>(llLen);
    *plob = {c.pcData + llOffset, llLen, ulLob};
    return 0;
}

template <bool N, int FORM, bool DBCLOB, bool FETCHED>
[[nodiscard]] uint32_t _ixfLobField(orow* prowIn, orow* prowOut) noexcept
{
    constexpr int iMark = FETCHED ? 8 : 4;
    _ixfCol c = _ixfOpen(prowIn, prowOut, FETCHED ? 12 : 4);
    unsigned char* pcField = prowOut->pcCurrent;
    unsigned char* p = pcField;
    if constexpr (N) {
        _ixfRoom(prowOut, pcField, 2);
        if constexpr (FORM == LOB_LLS) {
            // A NULL location specifier is the text of a LOB of length -1.
            _ixfRoom(prowOut, pcField, 2 + IXF_NAME_MAX);
            if (_vrkucixfNullLls(c.pucoreData, prowIn, prowOut, pcField, iMark) != 0) {
                unsigned char* pcText = prowOut->pcCurrent;
                int iText = static_cast<int>(sizeof IXF_LLS_NULL) - 1;
                std::memset(pcText + iText, 0, static_cast<size_t>(IXF_NAME_MAX - iText));
                prowOut->pcCurrent = pcText + IXF_NAME_MAX;
                return 0;
            }
        } else if (_vrkucixfNull(c.pucoreData, prowIn, prowOut, pcField, iMark) != 0) {
            if (FORM == LOB_FILE)
                _ixfNullSlot(prowOut, IXF_FILEREF_WIDTH);
            return 0;
        }
        p = prowOut->pcCurrent;
    }
    _ixfLob lob;
    uint32_t iRc = FETCHED ? _ixfLobFetched(c, FORM, &lob) : _ixfLobImage(c, &lob);
    if constexpr (FORM == LOB_INLINE) {
        int n = static_cast<int>(std::min<int64_t>(lob.llLen, IXF_INLINE_MAX));
        bool boShiftIn = false;
        if (DBCLOB)
            n &= ~1;
        // A CLOB cut here, or cut inside a character when its row was
        // loaded, ends on a whole character; in a stateful EBCDIC page its
        // double-byte run is closed.
        else if ((c.pcolIn->ulType & 0xFF) == 0x11 && (lob.llLen > n || lob.ulLobLength > static_cast<uint32_t>(n)))
            n = vrkucoreCharPrefix(lob.pc, n, n, c.pucoreData->usCcsidIn, c.pucoreData->pconvIn, &boShiftIn);
        int iBytes = n + (boShiftIn ? 1 : 0);
        _ixfRoom(prowOut, p, 4 + iBytes);
        _ixfLe32(p, static_cast<uint32_t>(DBCLOB ? n / 2 : iBytes));
        if (n > 0)
            std::memcpy(p + 4, lob.pc, static_cast<size_t>(n));
        if (boShiftIn)
            p[4 + n] = 0x0F;
        // A LOB longer than the inline form holds is cut, as DELIMITED and ASC
        // cut theirs: a warning, told once per column.
        if (iRc == 0 && (lob.llLen > IXF_INLINE_MAX || lob.ulLobLength > static_cast<uint32_t>(IXF_INLINE_MAX)))
            iRc = _ixfCut(c.pucoreData);
        return _ixfClose(prowIn, prowOut, p + 4 + iBytes, iRc);
    } else if constexpr (FORM == LOB_FILE) {
        int k = static_cast<int>(std::min<int64_t>(lob.llLen, IXF_NAME_MAX));
        _ixfRoom(prowOut, p, IXF_FILEREF_WIDTH);
        _ixfLe32(p, static_cast<uint32_t>(k));
        _ixfLe32(p + 4, lob.ulLobLength);
        _ixfLe32(p + 8, IXF_FILEREF_OPTIONS);
        if (k > 0)
            std::memcpy(p + 12, lob.pc, static_cast<size_t>(k));
        std::memset(p + 12 + k, 0, static_cast<size_t>(IXF_FILEREF_WIDTH - 12 - k));
        return _ixfClose(prowIn, prowOut, p + IXF_FILEREF_WIDTH, lob.llLen > IXF_NAME_MAX ? VRKUCORE_E_VALUE : iRc);
    } else {
        int k = static_cast<int>(std::min<int64_t>(lob.llLen, IXF_NAME_MAX));
        _ixfRoom(prowOut, p, IXF_NAME_MAX);
        if (k > 0)
            std::memcpy(p, lob.pc, static_cast<size_t>(k));
        std::memset(p + k, 0, static_cast<size_t>(IXF_NAME_MAX - k));
        return _ixfClose(prowIn, prowOut, p + IXF_NAME_MAX, lob.llLen > IXF_NAME_MAX ? VRKUCORE_E_VALUE : iRc);
    }
}

// ---------------------------------------------------------------------------
// D-record framing

// Opens a D record: its fixed text behind 6 bytes kept for the length, and
// the record's start noted in the output column definition.
[[nodiscard]] uint32_t _vrkucixf_Ixf_Row_Header(orow* prowIn, orow* prowOut) noexcept
{
    const auto* pd = static_cast<const vrkucoreData*>(prowOut->pcolDef[prowOut->iCurrentColumn].pData);
    OASSERT(pd != NULL && pd->pcharConstant != NULL);
    unsigned char* p = prowOut->pcCurrent;
    int iLen = pd->pcharConstant->iSizeUsed;
    _ixfRoom(prowOut, p, 6 + iLen);
    std::memcpy(p + 6, ocharGetBuffer(pd->pcharConstant), static_cast<size_t>(iLen));
    prowOut->pcolDef[prowOut->iCurrentColumn].pcPos = p;
    return _ixfClose(prowIn, prowOut, p + 6 + iLen, 0);
}

// Closes a D record: its length, the bytes after the length field, in six
// digits. The header refused every SELECT whose declared records could be
// longer: one that still is holds values longer than their columns, and is
// refused as such rather than written with a wrong length.
[[nodiscard]] uint32_t _vrkucixf_Ixf_Row_End(orow* prowIn, orow* prowOut) noexcept
{
    auto* pd = static_cast<vrkucoreData*>(prowOut->pcolDef[prowOut->iCurrentColumn].pData);
    OASSERT(pd != NULL && pd->iHeaderColumn >= 0 && pd->iHeaderColumn < prowOut->iCurrentColumn);
    unsigned char* pcStart = prowOut->pcolDef[pd->iHeaderColumn].pcPos;
    OASSERT(pcStart != NULL);
    int64_t iLen = prowOut->pcCurrent - pcStart - 6;
    OASSERT("iLen > 0" && iLen > 0);
    uint32_t ulRc = 0;
    if (iLen > 999999) {
        ulRc = vrkucoreReport(pd, VRKUCORE_E_VALUE);
    } else {
        _vrkucixfRecordLength(pcStart, static_cast<uint32_t>(iLen));
    }
    prowIn->iCurrentColumn++;
    prowOut->iCurrentColumn++;
    return ulRc;
}

} // namespace

// ---------------------------------------------------------------------------
// Null indicators

static int _ixfIsNull(const vrkucoreData* pucoreData, const orow* prowIn, int iWidth)
{
    const orowColDef* pcolIn = &prowIn->pcolDef[prowIn->iCurrentColumn];
    const unsigned char* pc = prowIn->pcBufferStart + 8 + pcolIn->iOffset + iWidth;
    if ((pcolIn->ulType | pucoreData->ulKey >> 16) & VRKUCORE_IN_FETCHED) {
        OASSERT(pc + 4 <= prowIn->pcBufferEnd);
        return static_cast<int32_t>(get_be32({pc, 4}, 0)) < 0 ? 1 : 0;
    }
    OASSERT(pc < prowIn->pcBufferEnd);
    return *pc != 0 ? 1 : 0;
}

int _vrkucixfNull(const vrkucoreData* pucoreData, orow* prowIn, orow* prowOut, unsigned char* pcField,
                  int iWidth) noexcept
{
    if ((prowIn->pcolDef[prowIn->iCurrentColumn].ulType & VRKUCORE_IN_NULLABLE) == 0)
        return 0;
    int iNull = _ixfIsNull(pucoreData, prowIn, iWidth);
    pcField[0] = pcField[1] = iNull ? 0xFF : 0x00;
    prowOut->pcCurrent = pcField + 2;
    if (iNull) {
        prowIn->iCurrentColumn++;
        prowOut->iCurrentColumn++;
    }
    return iNull;
}

int _vrkucixfNullLls(const vrkucoreData* pucoreData, orow* prowIn, orow* prowOut, unsigned char* pcField,
                     int iWidth) noexcept
{
    if ((prowIn->pcolDef[prowIn->iCurrentColumn].ulType & VRKUCORE_IN_NULLABLE) == 0)
        return 0;
    int iNull = _ixfIsNull(pucoreData, prowIn, iWidth);
    pcField[0] = pcField[1] = 0x00;
    prowOut->pcCurrent = pcField + 2;
    if (iNull) {
        std::memcpy(pcField + 2, IXF_LLS_NULL, sizeof IXF_LLS_NULL - 1);
        pcField[2 + sizeof IXF_LLS_NULL - 1] = 0;
        pcField[3 + sizeof IXF_LLS_NULL - 1] = 0;
        prowIn->iCurrentColumn++;
        prowOut->iCurrentColumn++;
    }
    return iNull;
}

// ---------------------------------------------------------------------------
// The converters by name, and the table

#define IXF_FN(name, ...) \
    static uint32_t name(orow* prowIn, orow* prowOut) noexcept \
    { \
        return __VA_ARGS__(prowIn, prowOut); \
    }

#define IXF_FNS2(Stem, TPL, ...) \
    IXF_FN(_vrkucixf_##Stem##2Ixf, TPL<false, __VA_ARGS__>) IXF_FN(_vrkucixf_##Stem##N2Ixf, TPL<true, __VA_ARGS__>)

IXF_FNS2(Smallint, _ixfNumber, 2)
IXF_FNS2(Integer, _ixfNumber, 4)
IXF_FNS2(Bigint, _ixfNumber, 8)
IXF_FNS2(Real, _ixfNumber, 4)
IXF_FNS2(Double, _ixfNumber, 8)
IXF_FNS2(Decimal, _ixfFixed, FIX_DECIMAL)
IXF_FNS2(Char, _ixfFixed, FIX_CHAR)
IXF_FNS2(Graphic, _ixfFixed, FIX_GRAPHIC)
IXF_FNS2(Varchar, _ixfVarString, LAY_VAR, false, false)
IXF_FNS2(Vargraphic, _ixfVarString, LAY_VAR, true, false)
IXF_FN(_vrkucixf_Varchar2IxfTrunc, _ixfVarString<false, LAY_VAR, false, true>)
IXF_FN(_vrkucixf_VarcharN2IxfTrunc, _ixfVarString<true, LAY_VAR, false, true>)
IXF_FN(_vrkucixf_Vargraphic2IxfTrunc, _ixfVarString<false, LAY_VAR, true, true>)
IXF_FN(_vrkucixf_VargraphicN2IxfTrunc, _ixfVarString<true, LAY_VAR, true, true>)
IXF_FNS2(Longvarchar, _ixfVarString, LAY_LONG, false, true)
IXF_FNS2(Longvargraphic, _ixfVarString, LAY_LONG, true, true)
IXF_FNS2(Date, _ixfDatePacked, DT_DATE)
IXF_FNS2(Time, _ixfDatePacked, DT_TIME)
IXF_FNS2(Timestamp, _ixfDatePacked, DT_TIMESTAMP)
IXF_FNS2(Blob, _ixfLobField, LOB_INLINE, false, false)
IXF_FNS2(Clob, _ixfLobField, LOB_INLINE, false, false)
IXF_FNS2(Dbclob, _ixfLobField, LOB_INLINE, true, false)
IXF_FN(_vrkucixf_Blob2IxfLobinfile, _ixfLobField<false, LOB_FILE, false, false>)
IXF_FN(_vrkucixf_BlobN2IxfLobinfile, _ixfLobField<true, LOB_FILE, false, false>)
IXF_FN(_vrkucixf_Clob2IxfLobinfile, _ixfLobField<false, LOB_FILE, false, false>)
IXF_FN(_vrkucixf_ClobN2IxfLobinfile, _ixfLobField<true, LOB_FILE, false, false>)
IXF_FN(_vrkucixf_Dbclob2IxfLobinfile, _ixfLobField<false, LOB_FILE, true, false>)
IXF_FN(_vrkucixf_DbclobN2IxfLobinfile, _ixfLobField<true, LOB_FILE, true, false>)
IXF_FN(_vrkucixf_Blob2IxfLobinfileLLS, _ixfLobField<false, LOB_LLS, false, false>)
IXF_FN(_vrkucixf_BlobN2IxfLobinfileLLS, _ixfLobField<true, LOB_LLS, false, false>)
IXF_FN(_vrkucixf_Clob2IxfLobinfileLLS, _ixfLobField<false, LOB_LLS, false, false>)
IXF_FN(_vrkucixf_ClobN2IxfLobinfileLLS, _ixfLobField<true, LOB_LLS, false, false>)
IXF_FN(_vrkucixf_Dbclob2IxfLobinfileLLS, _ixfLobField<false, LOB_LLS, true, false>)
IXF_FN(_vrkucixf_DbclobN2IxfLobinfileLLS, _ixfLobField<true, LOB_LLS, true, false>)

// Rows fetched through SQL: one converter serves the key with and without the
// nullable bit, the null test looking at the input column's type.
IXF_FN(_vrkucixf_VarcharN2IxfSelectDB2, _ixfVarString<true, LAY_FETCH, false, false>)
IXF_FN(_vrkucixf_VarcharN2IxfTruncSelectDB2, _ixfVarString<true, LAY_FETCH, false, true>)
IXF_FN(_vrkucixf_LongvarcharN2IxfSelectDB2, _ixfVarString<true, LAY_FETCH, false, true>)
IXF_FN(_vrkucixf_VargraphicN2IxfSelectDB2, _ixfVarString<true, LAY_FETCH, true, false>)
IXF_FN(_vrkucixf_VargraphicN2IxfTruncSelectDB2, _ixfVarString<true, LAY_FETCH, true, true>)
IXF_FN(_vrkucixf_LongvargraphicN2IxfSelectDB2, _ixfVarString<true, LAY_FETCH, true, true>)
IXF_FN(_vrkucixf_DateN2IxfSelectDB2, _ixfDateFetched<DT_DATE>)
IXF_FN(_vrkucixf_TimeN2IxfSelectDB2, _ixfDateFetched<DT_TIME>)
IXF_FN(_vrkucixf_TimestampN2IxfSelectDB2, _ixfDateFetched<DT_TIMESTAMP>)
IXF_FN(_vrkucixf_BlobN2IxfSelectDB2, _ixfLobField<true, LOB_INLINE, false, true>)
IXF_FN(_vrkucixf_ClobN2IxfSelectDB2, _ixfLobField<true, LOB_INLINE, false, true>)
IXF_FN(_vrkucixf_DbclobN2IxfSelectDB2, _ixfLobField<true, LOB_INLINE, true, true>)
IXF_FN(_vrkucixf_BlobN2IxfLobinfileSelectDB2, _ixfLobField<true, LOB_FILE, false, true>)
IXF_FN(_vrkucixf_ClobN2IxfLobinfileSelectDB2, _ixfLobField<true, LOB_FILE, false, true>)
IXF_FN(_vrkucixf_DbclobN2IxfLobinfileSelectDB2, _ixfLobField<true, LOB_FILE, true, true>)
IXF_FN(_vrkucixf_BlobN2IxfLobinfileLLSSelectDB2, _ixfLobField<true, LOB_LLS, false, true>)
IXF_FN(_vrkucixf_ClobN2IxfLobinfileLLSSelectDB2, _ixfLobField<true, LOB_LLS, false, true>)
IXF_FN(_vrkucixf_DbclobN2IxfLobinfileLLSSelectDB2, _ixfLobField<true, LOB_LLS, true, true>)

// Expression results: one converter for the key with and without the nullable bit.
IXF_FN(_vrkucixf_VarcharExprN2Ixf, _ixfVarString<true, LAY_EXPR, false, false>)
IXF_FN(_vrkucixf_VarcharExprN2IxfTrunc, _ixfVarString<true, LAY_EXPR, false, true>)
IXF_FN(_vrkucixf_VargraphicExprN2Ixf, _ixfVarString<true, LAY_EXPR, true, false>)
IXF_FN(_vrkucixf_VargraphicExprN2IxfTrunc, _ixfVarString<true, LAY_EXPR, true, true>)

// The text of a packed DATE, TIME or TIMESTAMP before its digits (its
// template, blank to the width), and the pieces whose two digits go into it.
template <int DT>
static int _ixfDateText(const vrkucoreData* pd, unsigned char* pcText, vrkucixfPiece* apiece)
{
    constexpr int W = _ixfDateWidth<DT>();
    _ixfTemplate<DT>(pd, pcText);
    _ixfPiece aall[10];
    int n = _ixfPieces<DT>(pd, false, aall), k = 0;
    for (int i = 0; i < n; i++)
        if (aall[i].iTemplate >= 0 && aall[i].iTemplate + 2 <= W)
            apiece[k++] = {static_cast<int16_t>(aall[i].iTemplate), static_cast<int16_t>(aall[i].iSource)};
    return k;
}

int _vrkucixfDateText(const vrkucoreData* pd, int iForm, unsigned char* pcText, vrkucixfPiece* apiece) noexcept
{
    if (iForm == VRKUCIXF_FORM_DATE)
        return _ixfDateText<DT_DATE>(pd, pcText, apiece);
    if (iForm == VRKUCIXF_FORM_TIME)
        return _ixfDateText<DT_TIME>(pd, pcText, apiece);
    return _ixfDateText<DT_TIMESTAMP>(pd, pcText, apiece);
}

// What each converter of row images writes, for the record converter: the
// converters of any other form are called as they are.
bool _vrkucixfFormOf(oconvertFunction pfunc, vrkucixfForm* pform) noexcept
{
    struct Line
    {
        oconvertFunction pfunc;
        vrkucixfForm form;
    };
    static const Line aline[] = {
        {_vrkucixf_Ixf_Row_Header, {VRKUCIXF_FORM_HEADER, false, false, 0}},
        {_vrkucixf_Ixf_Row_End, {VRKUCIXF_FORM_END, false, false, 0}},
        {_vrkucixf_Smallint2Ixf, {VRKUCIXF_FORM_NUMBER, false, false, 2}},
        {_vrkucixf_SmallintN2Ixf, {VRKUCIXF_FORM_NUMBER, true, false, 2}},
        {_vrkucixf_Integer2Ixf, {VRKUCIXF_FORM_NUMBER, false, false, 4}},
        {_vrkucixf_IntegerN2Ixf, {VRKUCIXF_FORM_NUMBER, true, false, 4}},
        {_vrkucixf_Real2Ixf, {VRKUCIXF_FORM_NUMBER, false, false, 4}},
        {_vrkucixf_RealN2Ixf, {VRKUCIXF_FORM_NUMBER, true, false, 4}},
        {_vrkucixf_Bigint2Ixf, {VRKUCIXF_FORM_NUMBER, false, false, 8}},
        {_vrkucixf_BigintN2Ixf, {VRKUCIXF_FORM_NUMBER, true, false, 8}},
        {_vrkucixf_Double2Ixf, {VRKUCIXF_FORM_NUMBER, false, false, 8}},
        {_vrkucixf_DoubleN2Ixf, {VRKUCIXF_FORM_NUMBER, true, false, 8}},
        {_vrkucixf_Decimal2Ixf, {VRKUCIXF_FORM_DECIMAL, false, false, 0}},
        {_vrkucixf_DecimalN2Ixf, {VRKUCIXF_FORM_DECIMAL, true, false, 0}},
        {_vrkucixf_Char2Ixf, {VRKUCIXF_FORM_FIXED, false, false, 0}},
        {_vrkucixf_CharN2Ixf, {VRKUCIXF_FORM_FIXED, true, false, 0}},
        {_vrkucixf_Graphic2Ixf, {VRKUCIXF_FORM_FIXED, false, true, 0}},
        {_vrkucixf_GraphicN2Ixf, {VRKUCIXF_FORM_FIXED, true, true, 0}},
        {_vrkucixf_Varchar2Ixf, {VRKUCIXF_FORM_VARYING, false, false, 0}},
        {_vrkucixf_VarcharN2Ixf, {VRKUCIXF_FORM_VARYING, true, false, 0}},
        {_vrkucixf_Vargraphic2Ixf, {VRKUCIXF_FORM_VARYING, false, true, 0}},
        {_vrkucixf_VargraphicN2Ixf, {VRKUCIXF_FORM_VARYING, true, true, 0}},
        {_vrkucixf_Varchar2IxfTrunc, {VRKUCIXF_FORM_TRUNC, false, false, 0}},
        {_vrkucixf_VarcharN2IxfTrunc, {VRKUCIXF_FORM_TRUNC, true, false, 0}},
        {_vrkucixf_Vargraphic2IxfTrunc, {VRKUCIXF_FORM_TRUNC, false, true, 0}},
        {_vrkucixf_VargraphicN2IxfTrunc, {VRKUCIXF_FORM_TRUNC, true, true, 0}},
        {_vrkucixf_Date2Ixf, {VRKUCIXF_FORM_DATE, false, false, 0}},
        {_vrkucixf_DateN2Ixf, {VRKUCIXF_FORM_DATE, true, false, 0}},
        {_vrkucixf_Time2Ixf, {VRKUCIXF_FORM_TIME, false, false, 0}},
        {_vrkucixf_TimeN2Ixf, {VRKUCIXF_FORM_TIME, true, false, 0}},
        {_vrkucixf_Timestamp2Ixf, {VRKUCIXF_FORM_STAMP, false, false, 0}},
        {_vrkucixf_TimestampN2Ixf, {VRKUCIXF_FORM_STAMP, true, false, 0}},
    };
    for (const Line& l : aline)
        if (l.pfunc == pfunc) {
            *pform = l.form;
            return true;
        }
    return false;
}

// The plain and nullable keys of type t with output modifier v, for row images
// and (input code with 0xD000) for fetched rows, all four to the plain and N
// converters of the stem.
#define IXF_SAME4(t, Stem) \
    {(t), 0x8000 | (t), _vrkucixf_##Stem##2Ixf}, {0x0800 | (t), 0x8800 | (t), _vrkucixf_##Stem##N2Ixf}, \
        {0xD000 | (t), 0x8000 | (t), _vrkucixf_##Stem##2Ixf}, \
    { \
        0xD800 | (t), 0x8800 | (t), _vrkucixf_##Stem##N2Ixf \
    }
// Row-image keys of one output modifier v: plain converter P and N converter PN.
#define IXF_IMAGE2(t, v, P, PN) \
    {(t), 0x8000 | (v) | (t), P}, \
    { \
        0x0800 | (t), 0x8800 | (v) | (t), PN \
    }
// Fetched-row keys of one modifier, both to F.
#define IXF_FETCH2(t, v, F) \
    {0xD000 | (t), 0x8000 | (v) | (t), F}, \
    { \
        0xD800 | (t), 0x8800 | (v) | (t), F \
    }

const oconvertTabLine aconvertTabLineIxf[] = {
    {0x004E, 0x8000, _vrkucixf_Ixf_Row_Header},
    {0xD04E, 0x8000, _vrkucixf_Ixf_Row_Header},
    {0x004D, 0x8000, _vrkucixf_Ixf_Row_End},
    {0xD04D, 0x8000, _vrkucixf_Ixf_Row_End},
    IXF_SAME4(0x01, Smallint),
    IXF_SAME4(0x02, Integer),
    IXF_SAME4(0x03, Decimal),
    IXF_SAME4(0x04, Double),
    IXF_SAME4(0x05, Real),
    IXF_SAME4(0x06, Bigint),
    IXF_SAME4(0x07, Char),
    IXF_SAME4(0x0D, Graphic),
    IXF_IMAGE2(0x08, 0, _vrkucixf_Varchar2Ixf, _vrkucixf_VarcharN2Ixf),
    IXF_IMAGE2(0x08, 0x0200, _vrkucixf_Varchar2IxfTrunc, _vrkucixf_VarcharN2IxfTrunc),
    IXF_FETCH2(0x08, 0, _vrkucixf_VarcharN2IxfSelectDB2),
    IXF_FETCH2(0x08, 0x0200, _vrkucixf_VarcharN2IxfTruncSelectDB2),
    IXF_IMAGE2(0x09, 0, _vrkucixf_Longvarchar2Ixf, _vrkucixf_LongvarcharN2Ixf),
    IXF_FETCH2(0x09, 0, _vrkucixf_LongvarcharN2IxfSelectDB2),
    IXF_IMAGE2(0x0A, 0, _vrkucixf_Date2Ixf, _vrkucixf_DateN2Ixf),
    IXF_FETCH2(0x0A, 0, _vrkucixf_DateN2IxfSelectDB2),
    IXF_IMAGE2(0x0B, 0, _vrkucixf_Time2Ixf, _vrkucixf_TimeN2Ixf),
    IXF_FETCH2(0x0B, 0, _vrkucixf_TimeN2IxfSelectDB2),
    IXF_IMAGE2(0x0C, 0, _vrkucixf_Timestamp2Ixf, _vrkucixf_TimestampN2Ixf),
    IXF_FETCH2(0x0C, 0, _vrkucixf_TimestampN2IxfSelectDB2),
    IXF_IMAGE2(0x0E, 0, _vrkucixf_Vargraphic2Ixf, _vrkucixf_VargraphicN2Ixf),
    IXF_IMAGE2(0x0E, 0x0200, _vrkucixf_Vargraphic2IxfTrunc, _vrkucixf_VargraphicN2IxfTrunc),
    IXF_FETCH2(0x0E, 0, _vrkucixf_VargraphicN2IxfSelectDB2),
    IXF_FETCH2(0x0E, 0x0200, _vrkucixf_VargraphicN2IxfTruncSelectDB2),
    IXF_IMAGE2(0x0F, 0, _vrkucixf_Longvargraphic2Ixf, _vrkucixf_LongvargraphicN2Ixf),
    IXF_FETCH2(0x0F, 0, _vrkucixf_LongvargraphicN2IxfSelectDB2),
    IXF_IMAGE2(0x10, 0, _vrkucixf_Blob2Ixf, _vrkucixf_BlobN2Ixf),
    IXF_IMAGE2(0x10, 0x0400, _vrkucixf_Blob2IxfLobinfile, _vrkucixf_BlobN2IxfLobinfile),
    IXF_IMAGE2(0x10, 0x0500, _vrkucixf_Blob2IxfLobinfileLLS, _vrkucixf_BlobN2IxfLobinfileLLS),
    IXF_FETCH2(0x10, 0, _vrkucixf_BlobN2IxfSelectDB2),
    IXF_FETCH2(0x10, 0x0400, _vrkucixf_BlobN2IxfLobinfileSelectDB2),
    IXF_FETCH2(0x10, 0x0500, _vrkucixf_BlobN2IxfLobinfileLLSSelectDB2),
    IXF_IMAGE2(0x11, 0, _vrkucixf_Clob2Ixf, _vrkucixf_ClobN2Ixf),
    IXF_IMAGE2(0x11, 0x0400, _vrkucixf_Clob2IxfLobinfile, _vrkucixf_ClobN2IxfLobinfile),
    IXF_IMAGE2(0x11, 0x0500, _vrkucixf_Clob2IxfLobinfileLLS, _vrkucixf_ClobN2IxfLobinfileLLS),
    IXF_FETCH2(0x11, 0, _vrkucixf_ClobN2IxfSelectDB2),
    IXF_FETCH2(0x11, 0x0400, _vrkucixf_ClobN2IxfLobinfileSelectDB2),
    IXF_FETCH2(0x11, 0x0500, _vrkucixf_ClobN2IxfLobinfileLLSSelectDB2),
    IXF_IMAGE2(0x12, 0, _vrkucixf_Dbclob2Ixf, _vrkucixf_DbclobN2Ixf),
    IXF_IMAGE2(0x12, 0x0400, _vrkucixf_Dbclob2IxfLobinfile, _vrkucixf_DbclobN2IxfLobinfile),
    IXF_IMAGE2(0x12, 0x0500, _vrkucixf_Dbclob2IxfLobinfileLLS, _vrkucixf_DbclobN2IxfLobinfileLLS),
    IXF_FETCH2(0x12, 0, _vrkucixf_DbclobN2IxfSelectDB2),
    IXF_FETCH2(0x12, 0x0400, _vrkucixf_DbclobN2IxfLobinfileSelectDB2),
    IXF_FETCH2(0x12, 0x0500, _vrkucixf_DbclobN2IxfLobinfileLLSSelectDB2),
    IXF_IMAGE2(0x20, 0, _vrkucixf_VarcharExprN2Ixf, _vrkucixf_VarcharExprN2Ixf),
    IXF_IMAGE2(0x20, 0x0200, _vrkucixf_VarcharExprN2IxfTrunc, _vrkucixf_VarcharExprN2IxfTrunc),
    IXF_IMAGE2(0x21, 0, _vrkucixf_VargraphicExprN2Ixf, _vrkucixf_VargraphicExprN2Ixf),
    IXF_IMAGE2(0x21, 0x0200, _vrkucixf_VargraphicExprN2IxfTrunc, _vrkucixf_VargraphicExprN2IxfTrunc),
    {0x0030, 0x8030, vrkucoreCsteExpr},
    {0, 0, nullptr},
};
