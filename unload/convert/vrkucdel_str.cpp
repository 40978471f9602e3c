// DELIMITED converters of character, graphic and LOB values, of varying
// values fetched through SQL and of expression results: the value between two
// delimiters, copied, with its delimiter bytes doubled, or converted to the
// output code page. Every place and length read from the row is checked
// against the row; a value that is not inside it gives VRKUCORE_E_VALUE and an
// empty field.
#include "vrkucdel_int.h"

namespace {

// Input layouts of varying values.
enum : int
{
    LAY_VAR,   // 4-byte slot: 16-bit offset and length
    LAY_LONG,  // the slot's offset locates a long-field descriptor: 32-bit length, offset in word 2
    LAY_LOB,   // the slot's offset locates a LOB descriptor: loaded length at 12, offset at 56
    LAY_FETCH, // 12-byte fetch slot: offset, capacity, length-or-indicator
    LAY_EXPR,  // expression result: 16-bit length, null flag, the value
};

constexpr int _strSlot(int LAY)
{
    return LAY == LAY_FETCH ? 12 : LAY == LAY_EXPR ? 3 : 4;
}

constexpr int _strIndicator(int LAY)
{
    return LAY == LAY_FETCH ? 8 : LAY == LAY_EXPR ? 2 : 4;
}

// The bytes and byte count of a varying value that is not NULL. A place or
// length outside the row gives VRKUCORE_E_VALUE and no bytes.
template <int LAY>
[[nodiscard, gnu::always_inline]] inline uint32_t _strLocate(const _delCol& c, const unsigned char** ppc, int32_t* pn)
{
    auto llData = static_cast<int64_t>(c.pcEnd - c.pcData);
    int64_t llOffset, llLen;
    *pn = 0;
    if constexpr (LAY == LAY_FETCH) {
        llOffset = get_be32({c.pcSlot, 4}, 0);
        llLen = static_cast<int32_t>(get_be32({c.pcSlot + 8, 4}, 0));
    } else if constexpr (LAY == LAY_EXPR) {
        llOffset = c.pcSlot + 3 - c.pcData;
        llLen = get_be16({c.pcSlot, 2}, 0);
    } else {
        llOffset = static_cast<int16_t>(get_be16({c.pcSlot, 2}, 0));
        llLen = static_cast<int16_t>(get_be16({c.pcSlot + 2, 2}, 0));
        if constexpr (LAY == LAY_LONG || LAY == LAY_LOB) {
            constexpr int iDesc = LAY == LAY_LONG ? 12 : 60;
            if (llOffset < 0 || llOffset + iDesc > llData)
                return VRKUCORE_E_VALUE;
            const unsigned char* pcDesc = c.pcData + llOffset;
            llLen = get_be32({pcDesc + (LAY == LAY_LONG ? 0 : 12), 4}, 0);
            llOffset = get_be32({pcDesc + (LAY == LAY_LONG ? 8 : 56), 4}, 0);
        }
    }
    if (llOffset < 0 || llLen < 0 || llOffset + llLen > llData)
        return VRKUCORE_E_VALUE;
    *ppc = c.pcData + llOffset;
    *pn = static_cast<int32_t>(llLen);
    return 0;
}

// An inline LOB holds at most its first 32,700 bytes, ending between two
// characters of its code page; what is left out is a cut. A stateful EBCDIC
// value cut in a double-byte run sets *pboShiftIn: its copy needs a shift-in.
[[nodiscard]] uint32_t _strCutLob(const _delCol& c, const unsigned char* pc, int32_t* pn, bool boGraphic,
                                  bool* pboShiftIn)
{
    vrkucoreData* pd = c.pd;
    int32_t n = *pn;
    if (n < VRKUCDEL_LOB_INLINE_MAX)
        return 0;
    bool boShiftIn = false;
    int32_t iKeep = boGraphic
                        ? std::min(n, VRKUCDEL_LOB_INLINE_MAX) & ~1
                        : vrkucoreCharPrefix(pc, n, VRKUCDEL_LOB_INLINE_MAX, pd->usCcsidIn, pd->pconvIn, &boShiftIn);
    *pboShiftIn = boShiftIn;
    // A value of the limit may have been cut inside a character when the
    // row was loaded; one that ends on a whole character is kept as it is.
    if (iKeep == n)
        return 0;
    *pn = iKeep;
    return _vrkucdelCut(pd, VRKUCDEL_LOB_INLINE_MAX);
}

// Varying values, LOBs and expression results.
template <int LAY, bool N, bool LLS, int V, bool LOB, bool GRAPHIC>
[[nodiscard]] uint32_t _strVarying(orow* prowIn, orow* prowOut) noexcept
{
    _delCol c = _delOpen(prowIn, prowOut, _strSlot(LAY));
    if constexpr (N) {
        if (LLS ? _vrkucdelNullLls(c.pd, prowIn, prowOut, c.pcOut, _strIndicator(LAY))
                : _vrkucdelNull(c.pd, prowIn, prowOut, c.pcOut, _strIndicator(LAY)))
            return 0;
    }
    const unsigned char* pcValue = nullptr;
    int32_t n = 0;
    uint32_t iRc = _strLocate<LAY>(c, &pcValue, &n);
    // DB2 keeps a stored value within its declared length: a longer one is
    // damage, cut there and refused as the other formats refuse it.
    if constexpr (!LOB) {
        int64_t llMax = (GRAPHIC ? 2 : 1) * int64_t{c.pcolIn->ulLength};
        if (n > llMax) {
            n = static_cast<int32_t>(llMax);
            iRc = VRKUCORE_E_VALUE;
        }
    }
    // A LOB of a fetched row is cut here; one of a row image was cut when it
    // was loaded, possibly inside a character.
    bool boShiftIn = false;
    if (LOB && iRc == 0)
        iRc = _strCutLob(c, pcValue, &n, GRAPHIC, &boShiftIn);
    if constexpr (LAY == LAY_LOB) {
        // The descriptor keeps the stored length beside the loaded one: a
        // value loaded short is a cut too. A reference to a LOB file is no value.
        if (iRc == 0 && (prowOut->pcolDef[prowOut->iCurrentColumn].ulType & VRKUCORE_OUT_PACKED) == 0 &&
            get_be32({c.pcData + static_cast<int16_t>(get_be16({c.pcSlot, 2}, 0)) + 8, 4}, 0) >
                static_cast<uint32_t>(n))
            iRc = _vrkucdelCut(c.pd, VRKUCDEL_LOB_INLINE_MAX);
    }
    unsigned char* pcStart = _delDelim(c, c.pcOut);
    unsigned char* pc = _delValue<V>(c, pcValue, n, pcStart, &iRc);
    // A copy ends its double-byte run; a conversion closes its own.
    if ((V == DEL_RAW || V == DEL_DD) && boShiftIn && _delRoom(c, pc) > 0)
        *pc++ = 0x0F;
    // A LOB file's name (a fetched one comes as a VARCHAR) is text of the
    // record's code page.
    if ((c.pd->ulCoreFlags & VRKUCORE_F_EBCDIC) != 0 &&
        (prowOut->pcolDef[prowOut->iCurrentColumn].ulType & VRKUCORE_OUT_PACKED) != 0)
        vrkucoreRecordText(c.pd, pcStart, static_cast<int32_t>(pc - pcStart));
    return _delClose(prowIn, prowOut, _delDelim(c, pc), iRc);
}

// CHAR and GRAPHIC: the whole declared length. A converted CHAR takes exactly
// its length in the output: padded, or cut between two characters and padded.
template <bool N, int V, bool GRAPHIC>
[[nodiscard]] uint32_t _strFixed(orow* prowIn, orow* prowOut) noexcept
{
    const orowColDef* pcolIn = &prowIn->pcolDef[prowIn->iCurrentColumn];
    auto L = static_cast<int32_t>(pcolIn->ulLength);
    int32_t nIn = GRAPHIC ? 2 * L : L;
    _delCol c = _delOpen(prowIn, prowOut, nIn);
    if (N && _vrkucdelNull(c.pd, prowIn, prowOut, c.pcOut, nIn))
        return 0;
    vrkucoreData* pd = c.pd;
    uint32_t iRc = 0;
    unsigned char* pcValue = _delDelim(c, c.pcOut);
    unsigned char* pc = _delValue<V>(c, c.pcSlot, nIn, pcValue, &iRc);
    if (V == DEL_CONV && !GRAPHIC) {
        auto m = static_cast<int32_t>(pc - pcValue);
        if (m > L) {
            bool boShiftIn = false;
            m = vrkucoreCharPrefix(pcValue, m, L, pd->usCcsidOut, pd->pconvOut, &boShiftIn);
            if (boShiftIn)
                pcValue[m++] = 0x0F;
            iRc = orcHigher(iRc, _vrkucdelCut(pd, L));
        }
        OASSERT(pcValue + L <= c.pcOutEnd);
        unsigned char ucPad =
            pd->charPad.data.pcBuffer != nullptr && pd->charPad.iSizeUsed > 0 ? vrkucoreText(&pd->charPad)[0] : ' ';
        if (m < L)
            std::memset(pcValue + m, ucPad, static_cast<size_t>(L - m));
        pc = pcValue + L;
    }
    return _delClose(prowIn, prowOut, _delDelim(c, pc), iRc);
}

} // namespace

#define DEL_FN(name, ...) \
    uint32_t _vrkucdel_##name(orow* prowIn, orow* prowOut) noexcept \
    { \
        return __VA_ARGS__(prowIn, prowOut); \
    }

// Plain and N converters of the four character variants.
#define DEL_FIXED4(Stem, G) \
    DEL_FN(Stem##2Delimited, _strFixed<false, DEL_RAW, G>) \
    DEL_FN(Stem##N2Delimited, _strFixed<true, DEL_RAW, G>) \
    DEL_FN(Stem##2DelimitedConvert, _strFixed<false, DEL_CONV, G>) \
    DEL_FN(Stem##N2DelimitedConvert, _strFixed<true, DEL_CONV, G>)

DEL_FIXED4(Char, false)
DEL_FN(Char2DelimitedDD, _strFixed<false, DEL_DD, false>)
DEL_FN(CharN2DelimitedDD, _strFixed<true, DEL_DD, false>)
DEL_FN(Char2DelimitedConvertDD, _strFixed<false, DEL_CONVDD, false>)
DEL_FN(CharN2DelimitedConvertDD, _strFixed<true, DEL_CONVDD, false>)
DEL_FIXED4(Graphic, true)
DEL_FN(Graphic2DelimitedDD, _strFixed<false, DEL_GDD, true>)
DEL_FN(GraphicN2DelimitedDD, _strFixed<true, DEL_GDD, true>)
DEL_FN(Graphic2DelimitedConvertDD, _strFixed<false, DEL_CONVDD, true>)
DEL_FN(GraphicN2DelimitedConvertDD, _strFixed<true, DEL_CONVDD, true>)

// Varying values of one layout: the variants V of plain (P) and N converters.
#define DEL_VAR(name, LAY, N, V, G) DEL_FN(name, _strVarying<LAY, N, false, V, false, G>)
#define DEL_VAR2(Stem, LAY, G) \
    DEL_VAR(Stem##2Delimited, LAY, false, DEL_RAW, G) \
    DEL_VAR(Stem##N2Delimited, LAY, true, DEL_RAW, G) \
    DEL_VAR(Stem##2DelimitedConvert, LAY, false, DEL_CONV, G) \
    DEL_VAR(Stem##N2DelimitedConvert, LAY, true, DEL_CONV, G)
#define DEL_VAR4(Stem, LAY) \
    DEL_VAR2(Stem, LAY, false) \
    DEL_VAR(Stem##2DelimitedDD, LAY, false, DEL_DD, false) \
    DEL_VAR(Stem##N2DelimitedDD, LAY, true, DEL_DD, false) \
    DEL_VAR(Stem##2DelimitedConvertDD, LAY, false, DEL_CONVDD, false) \
    DEL_VAR(Stem##N2DelimitedConvertDD, LAY, true, DEL_CONVDD, false)

DEL_VAR4(Varchar, LAY_VAR)
DEL_VAR4(Longvarchar, LAY_LONG)
DEL_VAR2(Vargraphic, LAY_VAR, true)
DEL_VAR2(Longvargraphic, LAY_LONG, true)
#define DEL_GVARDD(Stem, LAY) \
    DEL_VAR(Stem##2DelimitedDD, LAY, false, DEL_GDD, true) \
    DEL_VAR(Stem##N2DelimitedDD, LAY, true, DEL_GDD, true) \
    DEL_VAR(Stem##2DelimitedConvertDD, LAY, false, DEL_CONVDD, true) \
    DEL_VAR(Stem##N2DelimitedConvertDD, LAY, true, DEL_CONVDD, true)
DEL_GVARDD(Vargraphic, LAY_VAR)
DEL_GVARDD(Longvargraphic, LAY_LONG)

// Expression results are tested for NULL whatever their input code.
DEL_VAR(VarcharExprN2Delimited, LAY_EXPR, true, DEL_RAW, false)
DEL_VAR(VarcharExprN2DelimitedDD, LAY_EXPR, true, DEL_DD, false)
DEL_VAR(VarcharExprN2DelimitedConvert, LAY_EXPR, true, DEL_CONV, false)
DEL_VAR(VarcharExprN2DelimitedConvertDD, LAY_EXPR, true, DEL_CONVDD, false)
DEL_VAR(VargraphicExprN2Delimited, LAY_EXPR, true, DEL_RAW, true)
DEL_VAR(VargraphicExprN2DelimitedConvert, LAY_EXPR, true, DEL_CONV, true)
DEL_VAR(VargraphicExprN2DelimitedDD, LAY_EXPR, true, DEL_GDD, true)
DEL_VAR(VargraphicExprN2DelimitedConvertDD, LAY_EXPR, true, DEL_CONVDD, true)

// Fetched varying values: every one tested for NULL.
DEL_VAR(VarcharN2DelimitedSelectDB2, LAY_FETCH, true, DEL_RAW, false)
DEL_VAR(VarcharN2DelimitedDDSelectDB2, LAY_FETCH, true, DEL_DD, false)
DEL_VAR(VarcharN2DelimitedConvertSelectDB2, LAY_FETCH, true, DEL_CONV, false)
DEL_VAR(VarcharN2DelimitedConvertDDSelectDB2, LAY_FETCH, true, DEL_CONVDD, false)
DEL_VAR(LongvarcharN2DelimitedSelectDB2, LAY_FETCH, true, DEL_RAW, false)
DEL_VAR(LongvarcharN2DelimitedDDSelectDB2, LAY_FETCH, true, DEL_DD, false)
DEL_VAR(LongvarcharN2DelimitedConvertSelectDB2, LAY_FETCH, true, DEL_CONV, false)
DEL_VAR(LongvarcharN2DelimitedConvertDDSelectDB2, LAY_FETCH, true, DEL_CONVDD, false)
DEL_VAR(VargraphicN2DelimitedSelectDB2, LAY_FETCH, true, DEL_RAW, true)
DEL_VAR(VargraphicN2DelimitedConvertSelectDB2, LAY_FETCH, true, DEL_CONV, true)
DEL_VAR(LongvargraphicN2DelimitedSelectDB2, LAY_FETCH, true, DEL_RAW, true)
DEL_VAR(LongvargraphicN2DelimitedConvertSelectDB2, LAY_FETCH, true, DEL_CONV, true)
DEL_VAR(VargraphicN2DelimitedDDSelectDB2, LAY_FETCH, true, DEL_GDD, true)
DEL_VAR(VargraphicN2DelimitedConvertDDSelectDB2, LAY_FETCH, true, DEL_CONVDD, true)
DEL_VAR(LongvargraphicN2DelimitedDDSelectDB2, LAY_FETCH, true, DEL_GDD, true)
DEL_VAR(LongvargraphicN2DelimitedConvertDDSelectDB2, LAY_FETCH, true, DEL_CONVDD, true)

// LOBs: layout, NULL test, LLS NULL form, variant, graphic.
#define DEL_LOB(name, LAY, N, LLS, V, G) DEL_FN(name, _strVarying<LAY, N, LLS, V, true, G>)
DEL_LOB(Blob2Delimited, LAY_LOB, false, false, DEL_RAW, false)
DEL_LOB(BlobN2Delimited, LAY_LOB, true, false, DEL_RAW, false)
DEL_LOB(BlobLlsN2Delimited, LAY_LOB, true, true, DEL_RAW, false)
DEL_LOB(Blob2DelimitedDD, LAY_LOB, false, false, DEL_DD, false)
DEL_LOB(BlobN2DelimitedDD, LAY_LOB, true, false, DEL_DD, false)
DEL_LOB(Clob2Delimited, LAY_LOB, false, false, DEL_RAW, false)
DEL_LOB(ClobN2Delimited, LAY_LOB, true, false, DEL_RAW, false)
DEL_LOB(ClobLlsN2Delimited, LAY_LOB, true, true, DEL_RAW, false)
DEL_LOB(Clob2DelimitedDD, LAY_LOB, false, false, DEL_DD, false)
DEL_LOB(ClobN2DelimitedDD, LAY_LOB, true, false, DEL_DD, false)
DEL_LOB(Clob2DelimitedConvert, LAY_LOB, false, false, DEL_CONV, false)
DEL_LOB(ClobN2DelimitedConvert, LAY_LOB, true, false, DEL_CONV, false)
DEL_LOB(Clob2DelimitedConvertDD, LAY_LOB, false, false, DEL_CONVDD, false)
DEL_LOB(ClobN2DelimitedConvertDD, LAY_LOB, true, false, DEL_CONVDD, false)
DEL_LOB(Dbclob2Delimited, LAY_LOB, false, false, DEL_RAW, true)
DEL_LOB(DbclobN2Delimited, LAY_LOB, true, false, DEL_RAW, true)
DEL_LOB(DbclobLlsN2Delimited, LAY_LOB, true, true, DEL_RAW, true)
DEL_LOB(Dbclob2DelimitedConvert, LAY_LOB, false, false, DEL_CONV, true)
DEL_LOB(DbclobN2DelimitedConvert, LAY_LOB, true, false, DEL_CONV, true)
DEL_LOB(Dbclob2DelimitedDD, LAY_LOB, false, false, DEL_GDD, true)
DEL_LOB(DbclobN2DelimitedDD, LAY_LOB, true, false, DEL_GDD, true)
DEL_LOB(Dbclob2DelimitedConvertDD, LAY_LOB, false, false, DEL_CONVDD, true)
DEL_LOB(DbclobN2DelimitedConvertDD, LAY_LOB, true, false, DEL_CONVDD, true)
DEL_LOB(BlobN2DelimitedSelectDB2, LAY_FETCH, true, false, DEL_RAW, false)
DEL_LOB(BlobN2DelimitedDDSelectDB2, LAY_FETCH, true, false, DEL_DD, false)
DEL_LOB(ClobN2DelimitedSelectDB2, LAY_FETCH, true, false, DEL_RAW, false)
DEL_LOB(ClobN2DelimitedDDSelectDB2, LAY_FETCH, true, false, DEL_DD, false)
DEL_LOB(ClobN2DelimitedConvertSelectDB2, LAY_FETCH, true, false, DEL_CONV, false)
DEL_LOB(ClobN2DelimitedConvertDDSelectDB2, LAY_FETCH, true, false, DEL_CONVDD, false)
DEL_LOB(DbclobN2DelimitedSelectDB2, LAY_FETCH, true, false, DEL_RAW, true)
DEL_LOB(DbclobN2DelimitedConvertSelectDB2, LAY_FETCH, true, false, DEL_CONV, true)
DEL_LOB(DbclobN2DelimitedDDSelectDB2, LAY_FETCH, true, false, DEL_GDD, true)
DEL_LOB(DbclobN2DelimitedConvertDDSelectDB2, LAY_FETCH, true, false, DEL_CONVDD, true)
