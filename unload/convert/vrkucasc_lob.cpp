// ASC converters of BLOB, CLOB and DBCLOB columns: written inline, in a field
// as wide as the declared length allows (at most 32,700 bytes, or 16,350
// double-byte characters), or as the reference to the LOB file that holds the
// value, in a field of 255 bytes. The run step has put the value, or its
// reference text, behind the record; where it lies is read from the column's
// LOB descriptor (row image) or fetch slot and checked against the row first.
#include "vrkucasc_int.h"

namespace {

enum : int
{
    F_BLOB,
    F_CLOB,
    F_DBCLOB,
};

constexpr int32_t LOB_MAX_BYTES = 32700;
constexpr int32_t LOB_MAX_DBCS = 16350;
constexpr int LOB_FILE_FIELD = 255;

struct _lobValue
{
    const unsigned char* pc;
    int64_t llHeld; // bytes behind the record
    int64_t llFull; // bytes of the value as stored, at least llHeld
};

// Finds a present value: in a row image through the LOB descriptor whose
// offset the slot holds (stored length at byte 8, held length at byte 12 and
// offset at byte 56), in a fetched row through the slot's first and third
// words. A place or length outside the row gives VRKUCORE_E_VALUE.
template <bool FETCHED>
[[nodiscard]] uint32_t _lobLocate(const _ascCol& c, _lobValue* pval)
{
    int64_t llData = c.pcEnd - c.pcData;
    int64_t llOffset;
    *pval = {nullptr, 0, 0};
    if constexpr (FETCHED) {
        llOffset = get_be32({c.pcSlot, 4}, 0);
        pval->llHeld = static_cast<int32_t>(get_be32({c.pcSlot + 8, 4}, 0));
        pval->llFull = pval->llHeld;
    } else {
        int64_t llDesc = static_cast<int16_t>(get_be16({c.pcSlot, 2}, 0));
        if (llDesc < 0 || llDesc + 60 > llData)
            return VRKUCORE_E_VALUE;
        const unsigned char* pcDesc = c.pcData + llDesc;
        pval->llFull = get_be32({pcDesc + 8, 4}, 0);
        pval->llHeld = get_be32({pcDesc + 12, 4}, 0);
        llOffset = get_be32({pcDesc + 56, 4}, 0);
    }
    if (pval->llHeld < 0 || llOffset + pval->llHeld > llData) {
        pval->llHeld = 0;
        return VRKUCORE_E_VALUE;
    }
    pval->pc = c.pcData + llOffset;
    pval->llFull = std::max(pval->llFull, pval->llHeld);
    return 0;
}

// The longest prefix of at most n bytes that ends on a character of a source
// kept as stored: whole double-byte characters, whole multi-byte sequences,
// and in a stateful EBCDIC page room for the shift-in that *pboShiftIn asks
// for. A value whole in the field, and a BLOB, stay as they are; a value cut
// when its row was loaded may end inside a character.
int _lobWhole(const vrkucoreData* pucoreData, int iFam, const unsigned char* pc, int n, const _lobValue& val,
              bool* pboShiftIn)
{
    *pboShiftIn = false;
    if (iFam == F_DBCLOB)
        return n & ~1;
    if (iFam == F_BLOB || n >= val.llFull)
        return n;
    return vrkucoreCharPrefix(pc, static_cast<int32_t>(val.llHeld), n, pucoreData->usCcsidIn, pucoreData->pconvIn,
                              pboShiftIn);
}

template <int V, int FAM, bool CONVERT, bool FETCHED>
[[nodiscard]] uint32_t _ascLob(orow* prowIn, orow* prowOut) noexcept
{
    const orowColDef* pcolIn = &prowIn->pcolDef[prowIn->iCurrentColumn];
    constexpr bool DBCS = FAM == F_DBCLOB;
    constexpr int32_t iLimit = DBCS ? LOB_MAX_DBCS : LOB_MAX_BYTES;
    int D = static_cast<int>(std::min<uint32_t>(pcolIn->ulLength, iLimit));
    _ascCol c = _ascOpen(prowIn, prowOut, FETCHED ? 12 : 4);
    vrkucoreData* pd = c.pucoreData;
    int k = pd->sCharSize;
    OASSERT(!(CONVERT || DBCS) || k >= 1);
    int W = DBCS ? k * D + (k * D & 1) : CONVERT ? k * D : D;
    unsigned char* pv;
    bool boNull;
    unsigned char* pcEnd = _ascFrame<V>(c, prowIn, prowOut, FETCHED ? 8 : 4, W, &pv, &boNull);
    _lobValue val = {nullptr, 0, 0};
    uint32_t iRc = 0;
    if (boNull) {
        if (V == AV_NONULL) {
            int iLen;
            val.pc = reinterpret_cast<const unsigned char*>(_ascText(pd->pcharNullDefault, &iLen));
            val.llHeld = iLen;
            val.llFull = iLen;
        }
    } else
        iRc = _lobLocate<FETCHED>(c, &val);
    if constexpr (!CONVERT) {
        int n = static_cast<int>(std::min<int64_t>(val.llHeld, W));
        bool boShiftIn = false;
        n = _lobWhole(pd, FAM, val.pc, n, val, &boShiftIn);
        if (n > 0)
            std::memcpy(pv, val.pc, static_cast<size_t>(n));
        if (boShiftIn)
            pv[n++] = 0x0F;
        _ascPad(pd, pv + n, pv + W);
        if (val.llFull > n && !boNull)
            iRc = std::max(iRc, VRKUCORE_W_CUT);
        return _ascClose(prowIn, prowOut, pcEnd, iRc, iLimit);
    }
    // The source is cut to D characters; the conversion keeps whole ones.
    int s = static_cast<int>(std::min<int64_t>(val.llHeld, DBCS ? 2 * D : D));
    if (!DBCS && s > 0 && val.llFull > s && pd->usCcsidIn == 1208)
        s = vrkucoreUtf8Prefix(val.pc, static_cast<int32_t>(val.llHeld), s);
    int b = s <= 0           ? 0
            : s < val.llHeld ? vrkucoreConvertPrefix(pd, s, val.pc, W, pv, &iRc)
                             : vrkucoreConvert(pd, s, val.pc, W, pv, &iRc);
    if (val.llFull > s && !boNull)
        iRc = std::max(iRc, VRKUCORE_W_CUT);
    _ascPadConverted(pd, pv, b, DBCS ? s / 2 : std::min(b, s), D, W);
    return _ascClose(prowIn, prowOut, pcEnd, iRc, iLimit);
}

// The reference text of a LOB written to a file of its own, blank-padded to
// 255 bytes. A longer name is refused: cut, it would name another file.
template <int V, bool FETCHED>
[[nodiscard]] uint32_t _ascLobFile(orow* prowIn, orow* prowOut) noexcept
{
    _ascCol c = _ascOpen(prowIn, prowOut, FETCHED ? 12 : 4);
    unsigned char* pv;
    bool boNull;
    unsigned char* pcEnd = _ascFrame<V>(c, prowIn, prowOut, FETCHED ? 8 : 4, LOB_FILE_FIELD, &pv, &boNull);
    int n = 0;
    uint32_t iRc = 0;
    if (!boNull) {
        _lobValue val;
        iRc = _lobLocate<FETCHED>(c, &val);
        if (iRc == 0 && val.llHeld > LOB_FILE_FIELD)
            iRc = VRKUCORE_E_LOBNAME;
        else if (iRc == 0) {
            n = static_cast<int>(val.llHeld);
            if (n > 0)
                std::memcpy(pv, val.pc, static_cast<size_t>(n));
        }
    }
    std::memset(pv + n, ' ', static_cast<size_t>(LOB_FILE_FIELD - n));
    // The name is text of the record's code page, its blanks too.
    vrkucoreRecordText(c.pucoreData, pv, LOB_FILE_FIELD);
    return _ascClose(prowIn, prowOut, pcEnd, iRc);
}

} // namespace

#define ASC_LOB8(Stem, W, FAM, CONVERT) \
    ASC_DEF4(Stem, W, , _ascLob, FAM, CONVERT, false) ASC_DEF4(Stem, W, SelectDB2, _ascLob, FAM, CONVERT, true)

ASC_LOB8(Blob, , F_BLOB, false)
ASC_LOB8(Clob, , F_CLOB, false)
ASC_LOB8(Clob, Convert, F_CLOB, true)
ASC_LOB8(Dbclob, , F_DBCLOB, false)
ASC_LOB8(Dbclob, Convert, F_DBCLOB, true)
ASC_DEF4(lobInFile, , , _ascLobFile, false)
ASC_DEF4(lobInFile, , SelectDB2, _ascLobFile, true)
