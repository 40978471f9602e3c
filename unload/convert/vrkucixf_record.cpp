// IXF records of row images in one pass: the columns of a SELECT are looked
// at once per unit, and each becomes a step that knows its form, its slot,
// its null mark and its width. The usual field, and the start and end of
// each D record, are then written inline; anything else (a fetched row, a
// LOB, a LONG value, an expression's result, a value outside its record)
// goes to the column's own converter, so the bytes and results are those of
// the row converter.
#include "vrkucixf_int.h"

#include "oassert.h"
#include "obytes.h"
#include "ochar.h"
#include "vrkucore_record.h"

#include <cstdlib>

namespace {

enum : uint8_t
{
    K_CALL = VRKUCORE_STEP_CALL,   // the column's converter
    K_CONST = VRKUCORE_STEP_CONST, // a constant text
    K_HEAD,                        // a D record's start: its length's place, then its fixed text
    K_END,                         // a D record's end: its length, in six digits at its start
    K_NUM2,                        // a number of 2, 4 or 8 bytes, byte-reversed
    K_NUM4,
    K_NUM8,
    K_DEC,   // packed DECIMAL, its sign C or D
    K_FIXED, // CHAR or GRAPHIC as stored
    K_VAR,   // 2-byte length, the data, zeros to the declared maximum
    K_TRUNC, // 2-byte length and the data
    K_DATE,  // DATE of the template YYYY-MM-DD, any separators
    K_DT,    // DATE of another template, TIME and TIMESTAMP: the text, its digits put in
};

// A nullable column: its field starts with an indicator. A varying graphic
// value: its length is in characters and its bytes must pair.
constexpr uint8_t KF_NULL = 0x20;
constexpr uint8_t KF_GRAPHIC = 0x40;
constexpr uint8_t K_BASE = 0x1F;
// Not a kind's flag but the loop's: the record has room for every field of
// its steps, so that a step checks none of its own.
constexpr uint8_t KF_ROOMY = 0x80;

struct _ixfStep
{
    uint8_t ucKind;
    int32_t iSlot;               // value (or its place and length) past the record data start
    int32_t iNull;               // null mark past the record data start, or -1
    int32_t iReach;              // bytes past iSlot the step reads
    int32_t iLen;                // varying: the declared maximum in bytes; D-record start and constant: the text's
    int32_t iWidth;              // the value area; a varying value's is the longest
    int32_t iNullWidth;          // the zeros behind a NULL's indicator
    int32_t iMaxOut;             // the field's bytes at most, indicator included
    uint64_t ullDate;            // DATE: its two separators in place, the digits 0
    int32_t iPieces;             // K_DT: the pieces of apiece
    vrkucixfPiece apiece[10];    // K_DT: where each packed byte's two digits go
    unsigned char aucText[26];   // K_DT: the text before its digits
    const unsigned char* pcText; // the D record's fixed text, a constant's text
    unsigned char** ppcStart;    // D-record start and end: where the record's start is kept
    oconvertFunction pfunc;
    const void* apvCode[2]; // the step's code in the threaded runs, without and with AT
};

} // namespace

struct vrkucixfRecord : vrkucoreRecordOf<_ixfStep>
{};

namespace {

// The step of column i, or K_CALL when its converter must write it. What a
// converter asserts of its column (a slot outside the row, an end without
// its start) leaves the column to it.
_ixfStep _ixfStepOf(const oconvert* pconvert, int32_t i, oconvertFunction pfunc, const orowColDef* pcolIn,
                    vrkucoreData* pd)
{
    _ixfStep st{};
    st.ucKind = K_CALL;
    st.pfunc = pfunc;
    st.iNull = -1;
    if (pfunc == vrkucoreCsteExpr) {
        st.ucKind = K_CONST;
        st.iLen = static_cast<int32_t>(pcolIn->ulLength);
        st.pcText = static_cast<const unsigned char*>(pcolIn->pValueDefault);
        st.iMaxOut = st.iLen;
        if (st.iLen > 0 && st.pcText == nullptr)
            st.ucKind = K_CALL;
        return st;
    }
    vrkucixfForm form{};
    if (pd == nullptr || !_vrkucixfFormOf(pfunc, &form))
        return st;
    orow* prowOut = pconvert->prowOut;
    if (form.iForm == VRKUCIXF_FORM_HEADER) {
        if (pd->pcharConstant == nullptr)
            return st;
        st.iLen = pd->pcharConstant->iSizeUsed;
        st.pcText = reinterpret_cast<const unsigned char*>(ocharGetBuffer(pd->pcharConstant));
        st.ppcStart = &prowOut->pcolDef[i].pcPos;
        st.iMaxOut = 6 + st.iLen;
        st.ucKind = K_HEAD;
        return st;
    }
    if (form.iForm == VRKUCIXF_FORM_END) {
        int32_t h = pd->iHeaderColumn;
        vrkucixfForm head{};
        if (h < 0 || h >= i || !_vrkucixfFormOf(pconvert->ppfuncConvert[h], &head) ||
            head.iForm != VRKUCIXF_FORM_HEADER)
            return st;
        st.ppcStart = &prowOut->pcolDef[h].pcPos;
        st.ucKind = K_END;
        return st;
    }
    // Fetched rows mark NULL otherwise.
    if (((pd->ulKey >> 16 | pcolIn->ulType) & VRKUCORE_IN_FETCHED) != 0 || pcolIn->iOffset < 0)
        return st;
    bool boNull = form.boN && (pcolIn->ulType & VRKUCORE_IN_NULLABLE) != 0;
    int32_t iRead = 0;
    switch (form.iForm) {
    case VRKUCIXF_FORM_NUMBER:
        st.ucKind = form.iBytes == 2 ? K_NUM2 : form.iBytes == 4 ? K_NUM4 : K_NUM8;
        st.iWidth = form.iBytes;
        st.iNullWidth = st.iWidth;
        iRead = st.iWidth;
        break;
    case VRKUCIXF_FORM_DECIMAL:
        st.ucKind = K_DEC;
        st.iWidth = static_cast<int32_t>(pcolIn->ulLength >> 8 & 0xFF) / 2 + 1;
        st.iNullWidth = st.iWidth;
        iRead = st.iWidth;
        break;
    case VRKUCIXF_FORM_FIXED:
        st.ucKind = K_FIXED;
        st.iWidth = (form.boGraphic ? 2 : 1) * static_cast<int32_t>(pcolIn->ulLength);
        st.iNullWidth = st.iWidth;
        iRead = st.iWidth;
        break;
    case VRKUCIXF_FORM_VARYING:
    case VRKUCIXF_FORM_TRUNC: {
        bool boTrunc = form.iForm == VRKUCIXF_FORM_TRUNC;
        st.ucKind = static_cast<uint8_t>((boTrunc ? K_TRUNC : K_VAR) | (form.boGraphic ? KF_GRAPHIC : 0));
        st.iLen = static_cast<int32_t>(
            std::min<int64_t>((form.boGraphic ? 2 : 1) * int64_t{pcolIn->ulLength}, VRKUCIXF_INLINE_MAX));
        st.iWidth = 2 + st.iLen;
        st.iNullWidth = boTrunc ? 0 : st.iWidth;
        iRead = 4;
        break;
    }
    case VRKUCIXF_FORM_DATE:
    case VRKUCIXF_FORM_TIME:
    case VRKUCIXF_FORM_STAMP: {
        bool boDate = form.iForm == VRKUCIXF_FORM_DATE;
        st.iWidth = boDate ? 10 : form.iForm == VRKUCIXF_FORM_TIME ? 8 : 26;
        st.iNullWidth = st.iWidth;
        iRead = boDate ? 4 : form.iForm == VRKUCIXF_FORM_TIME ? 3 : 10;
        int16_t asPos[4];
        int32_t iLen;
        uint8_t ucDate = 0;
        const unsigned char* pcTemplate;
        if (boDate && vrkucoreRecordDate(pd, asPos, &iLen, &pcTemplate, &ucDate, &st.ullDate) && ucDate == 10) {
            st.ucKind = K_DATE;
            break;
        }
        st.iPieces = _vrkucixfDateText(pd, form.iForm, st.aucText, st.apiece);
        st.ucKind = K_DT;
        break;
    }
    default: return st;
    }
    st.iMaxOut = (boNull ? 2 : 0) + st.iWidth;
    st.iSlot = pcolIn->iOffset;
    st.iReach = iRead;
    if (boNull) {
        st.ucKind = static_cast<uint8_t>(st.ucKind | KF_NULL);
        st.iNull = pcolIn->iOffset + iRead;
        st.iReach = iRead + 1;
    }
    return st;
}

// The value of a step of kind K (not NULL) at p: its end, or none when the
// column's converter must write it.
template <uint8_t K, bool GRAPHIC>
[[gnu::always_inline]] inline unsigned char* _ixfValue(const _ixfStep& st, const unsigned char* pcData,
                                                       const unsigned char* pcInEnd, const unsigned char* pcSlot,
                                                       unsigned char* __restrict p)
{
    if constexpr (K == K_NUM2 || K == K_NUM4 || K == K_NUM8) {
        constexpr int32_t W = K == K_NUM2 ? 2 : K == K_NUM4 ? 4 : 8;
        vrkucoreCopyLE(p, pcSlot, W);
        return p + W;
    } else if constexpr (K == K_DEC) {
        int32_t W = st.iWidth;
        vrkucoreCopyShort(p, pcSlot, static_cast<size_t>(W));
        p[W - 1] = _vrkucixfSign(p[W - 1]);
        return p + W;
    } else if constexpr (K == K_FIXED) {
        vrkucoreCopyShort(p, pcSlot, static_cast<size_t>(st.iWidth));
        return p + st.iWidth;
    } else if constexpr (K == K_VAR || K == K_TRUNC) {
        const unsigned char* pcValue;
        int32_t n;
        // A value outside its record, longer than the field holds or of an
        // odd graphic length is cut by its converter, which reports it.
        if (!vrkucoreRecordVarchar(pcData, pcInEnd, pcSlot, st.iLen, &pcValue, &n) || (GRAPHIC && n % 2 != 0))
            return nullptr;
        _vrkucixfLe16(p, static_cast<uint32_t>(GRAPHIC ? n / 2 : n));
        vrkucoreCopyShort(p + 2, pcValue, static_cast<size_t>(n));
        if constexpr (K == K_TRUNC)
            return p + 2 + n;
        std::memset(p + 2 + n, 0, static_cast<size_t>(st.iLen - n));
        return p + st.iWidth;
    } else if constexpr (K == K_DATE) {
        vrkucoreRecordDate10(p, vrkucoreDateDigits(pcSlot), st.ullDate);
        return p + 10;
    } else if constexpr (K == K_DT) {
        vrkucoreCopyShort(p, st.aucText, static_cast<size_t>(st.iWidth));
        for (int32_t i = 0; i < st.iPieces; i++) {
            // The high digit first in memory: one store of the pair swapped.
            auto us = __builtin_bswap16(vrkucoreConvertUNPACK(pcSlot[st.apiece[i].sPacked]));
            std::memcpy(p + st.apiece[i].sText, &us, 2);
        }
        return p + st.iWidth;
    } else {
        // The threaded run's kinds that no step has.
        return nullptr;
    }
}

// The field of a step of kind KK at pc: its end, or none when the column's
// converter must write it, as it must a field without room (to assert).
template <uint8_t KK>
[[gnu::always_inline]] inline unsigned char* _ixfField(const _ixfStep& st, const unsigned char* pcData,
                                                       const unsigned char* pcInEnd, unsigned char* pc,
                                                       const unsigned char* pcOutEnd)
{
    constexpr uint8_t K = KK & K_BASE;
    constexpr bool NUL = (KK & KF_NULL) != 0, GRAPHIC = (KK & KF_GRAPHIC) != 0, ROOMY = (KK & KF_ROOMY) != 0;
    if (!ROOMY && st.iMaxOut > pcOutEnd - pc)
        return nullptr;
    if constexpr (K == K_HEAD) {
        vrkucoreCopyShort(pc + 6, st.pcText, static_cast<size_t>(st.iLen));
        *st.ppcStart = pc;
        return pc + 6 + st.iLen;
    } else if constexpr (K == K_END) {
        // The bytes after the length field; the header bounded them, and a
        // record past it is its converter's to refuse.
        unsigned char* pcStart = *st.ppcStart;
        int64_t llLen = pcStart != nullptr ? pc - pcStart - 6 : 0;
        if (llLen <= 0 || llLen > 999999)
            return nullptr;
        _vrkucixfRecordLength(pcStart, static_cast<uint32_t>(llLen));
        return pc;
    } else {
        const unsigned char* pcSlot = pcData + st.iSlot;
        if constexpr (NUL) {
            if (pcData[st.iNull] != 0) {
                pc[0] = pc[1] = 0xFF;
                if (st.iNullWidth > 0)
                    std::memset(pc + 2, 0, static_cast<size_t>(st.iNullWidth));
                return pc + 2 + st.iNullWidth;
            }
            unsigned char* pcEnd = _ixfValue<K, GRAPHIC>(st, pcData, pcInEnd, pcSlot, pc + 2);
            if (pcEnd != nullptr)
                pc[0] = pc[1] = 0x00;
            return pcEnd;
        } else {
            return _ixfValue<K, GRAPHIC>(st, pcData, pcInEnd, pcSlot, pc);
        }
    }
}

// The four steps of a base kind: nullable or not, graphic or not.
#define IXF_KIND_CASES(B) \
    case (B): pcEnd = _ixfField<(B)>(st, pcData, pcInEnd, pc, pcOutEnd); break; \
    case (B) | KF_NULL: pcEnd = _ixfField<(B) | KF_NULL>(st, pcData, pcInEnd, pc, pcOutEnd); break; \
    case (B) | KF_GRAPHIC: pcEnd = _ixfField<(B) | KF_GRAPHIC>(st, pcData, pcInEnd, pc, pcOutEnd); break; \
    case (B) | KF_NULL | KF_GRAPHIC: \
        pcEnd = _ixfField<(B) | KF_NULL | KF_GRAPHIC>(st, pcData, pcInEnd, pc, pcOutEnd); \
        break

struct _ixfFormat
{
    static constexpr bool boConst1 = false;

    // The field of a step of kind K in a record with room for all its steps.
    template <uint8_t K>
    [[gnu::always_inline]] static unsigned char* roomy(const _ixfStep& st, const unsigned char* pcData,
                                                       const unsigned char* pcInEnd, unsigned char* pc,
                                                       const unsigned char* pcOutEnd)
    {
        return _ixfField<K | KF_ROOMY>(st, pcData, pcInEnd, pc, pcOutEnd);
    }

    [[gnu::always_inline]] static bool field(const _ixfStep& st, const unsigned char* pcData,
                                             const unsigned char* pcInEnd, unsigned char*& pc,
                                             const unsigned char* pcOutEnd)
    {
        unsigned char* pcEnd = nullptr;
        switch (st.ucKind) {
            IXF_KIND_CASES(K_HEAD);
            IXF_KIND_CASES(K_END);
            IXF_KIND_CASES(K_NUM2);
            IXF_KIND_CASES(K_NUM4);
            IXF_KIND_CASES(K_NUM8);
            IXF_KIND_CASES(K_DEC);
            IXF_KIND_CASES(K_FIXED);
            IXF_KIND_CASES(K_VAR);
            IXF_KIND_CASES(K_TRUNC);
            IXF_KIND_CASES(K_DATE);
            IXF_KIND_CASES(K_DT);
        case K_CONST: return vrkucoreRecordConstInRoom(st, pc, pcOutEnd);
        default: return false;
        }
        return vrkucoreRecordMoveTo(pcEnd, pc);
    }
};

#undef IXF_KIND_CASES

} // namespace

uint32_t vrkucixfRecordCreate(const oconvert* pconvert, vrkucixfRecord** pprec) noexcept
{
    auto stepOf = [pconvert](oconvertFunction pfunc, const orowColDef* pcolIn, vrkucoreData* pd) {
        return _ixfStepOf(pconvert, static_cast<int32_t>(pcolIn - pconvert->prowIn->pcolDef), pfunc, pcolIn, pd);
    };
    return vrkucoreRecordMakeThreaded<_ixfFormat>(pconvert, VRKUCORE_OUT_IXF, pprec, stepOf);
}

int32_t vrkucixfRecordInline(const vrkucixfRecord* prec) noexcept
{
    return vrkucoreRecordInline(prec);
}

// The kinds as the threaded record takes them.
static_assert(int{K_HEAD} == 2 && int{K_DT} <= 19 && K_BASE == 31 && KF_NULL == 1 << 5 && KF_GRAPHIC == 2 << 5);

uint32_t vrkucixfRecordConvert(const vrkucixfRecord* prec, orow* prowIn, orow* prowOut) noexcept
{
    return vrkucoreRecordThreaded<_ixfFormat>(prec, prowIn, prowOut);
}

uint32_t vrkucixfRecordConvertSpans(const vrkucixfRecord* prec, orow* prowIn, orow* prowOut,
                                    const vrkucoreRecordSpan* aspan, int32_t n, int32_t iOut, unsigned char** ppc,
                                    const unsigned char* pcRoomEnd, int32_t* piDone) noexcept
{
    return vrkucoreRecordThreadedOf<_ixfFormat, true>(prec, prowIn, prowOut, aspan, n, iOut, ppc, pcRoomEnd, piDone);
}

void vrkucixfRecordDestroy(vrkucixfRecord* prec) noexcept
{
    std::free(prec);
}
