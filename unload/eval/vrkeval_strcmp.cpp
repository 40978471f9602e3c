// Comparisons of character and graphic strings for the six comparison
// operators: the shorter string counts as padded with the comparison node's pad
// character, so 'AB' equals 'AB   '. Texts are compared as unsigned bytes; the
// tail of the longer one unit by unit (a byte for two character strings, else
// two bytes read big-endian). The checks have brought both texts to one code
// page, so nothing is converted here.
#include "vrkeval_int.h"

#include <array>

namespace {

// Bytes of text: a character value counts bytes, a graphic value characters.
template <bool GRAPHIC>
uint32_t _bytes(const vrkevalValue* pval)
{
    uint32_t ul = static_cast<uint32_t>(_vrkevalLength(pval)) * (GRAPHIC ? 2 : 1);
    // Never past the block, whatever a damaged length says.
    return ul < _vrkevalTextRoom(pval) ? ul : _vrkevalTextRoom(pval);
}

// -1, 0 or 1 as the left text is below, equal to or above the right one.
template <bool WIDE>
int _compareTexts(const unsigned char* pcLeft, uint32_t ulLeft, const unsigned char* pcRight, uint32_t ulRight,
                  uint16_t usPad)
{
    uint32_t ulCommon = ulLeft < ulRight ? ulLeft : ulRight;
    int iCmp = std::memcmp(pcLeft, pcRight, ulCommon);
    if (iCmp != 0)
        return iCmp < 0 ? -1 : 1;
    if (ulLeft == ulRight)
        return 0;
    // The tail of the longer text against the pad: a unit above it makes that
    // text the greater. A last odd byte of a two-byte tail is not a unit.
    bool boLeftLonger = ulLeft > ulRight;
    const unsigned char* pcTail = boLeftLonger ? pcLeft + ulCommon : pcRight + ulCommon;
    uint32_t ulUnits = (boLeftLonger ? ulLeft - ulRight : ulRight - ulLeft) / (WIDE ? 2 : 1);
    for (uint32_t ul = 0; ul < ulUnits; ul++) {
        uint16_t usUnit = WIDE ? static_cast<uint16_t>(pcTail[2 * ul] << 8 | pcTail[2 * ul + 1]) : pcTail[ul];
        if (usUnit != usPad) {
            int iLonger = usUnit > usPad ? 1 : -1;
            return boLeftLonger ? iLonger : -iLonger;
        }
    }
    return 0;
}

template <vrkevalFamily F, bool LEFT_GRA, bool RIGHT_GRA>
vrkevalValue* _compareProc(vrkeval* peval, VRKNODE* pnode)
{
    vrkevalValue* pvalResult = _vrkevalNewResult(peval, NODE_T_BOOL);
    _vrkevalOperands(peval, pnode, pvalResult, [&](vrkevalValue* pvalLeft, vrkevalValue* pvalRight) {
        constexpr bool kWIDE = LEFT_GRA || RIGHT_GRA;
        // A node without a code page has no pad of its own: the blank.
        uint16_t usPad = pnode->usPadChar != 0 ? pnode->usPadChar : 0x0020;
        int iCmp = _compareTexts<kWIDE>(_vrkevalText(pvalLeft), _bytes<LEFT_GRA>(pvalLeft), _vrkevalText(pvalRight),
                                        _bytes<RIGHT_GRA>(pvalRight), usPad);
        vrkevalSet<int32_t>(pvalResult, _vrkevalCompared<F>(pnode, iCmp));
    });
    return pvalResult;
}

} // namespace

#define STRING_COMPARE(F, NAME, L, R) \
    vrkevalValue* _vrkevalProc_##F##_OP_##NAME(vrkeval* peval, VRKNODE* pnode) \
    { \
        return _compareProc<VRKEVAL_F_##F, L, R>(peval, pnode); \
    }

STRING_COMPARE(EQU, CHAR, false, false)
STRING_COMPARE(EQU, GRA, true, true)
STRING_COMPARE(EQU, CHAR_GRA, false, true)
STRING_COMPARE(EQU, GRA_CHAR, true, false)
STRING_COMPARE(INF, CHAR, false, false)
STRING_COMPARE(INF, GRA, true, true)
STRING_COMPARE(INF, CHAR_GRA, false, true)
STRING_COMPARE(INF, GRA_CHAR, true, false)
STRING_COMPARE(SUP, CHAR, false, false)
STRING_COMPARE(SUP, GRA, true, true)
STRING_COMPARE(SUP, CHAR_GRA, false, true)
STRING_COMPARE(SUP, GRA_CHAR, true, false)
#undef STRING_COMPARE

// ---------------------------------------------------------------------------
// Rows: each family under its own operator and the inverse one, for the four
// pairings of CHAR, VARCHAR, GRAPHIC and VARGRAPHIC.

namespace {

struct FamilyProcs
{
    vrknodeProcEval procChar, procGra, procCharGra, procGraChar;
};

constexpr FamilyProcs kEQU = {_vrkevalProc_EQU_OP_CHAR, _vrkevalProc_EQU_OP_GRA, _vrkevalProc_EQU_OP_CHAR_GRA,
                              _vrkevalProc_EQU_OP_GRA_CHAR};
constexpr FamilyProcs kINF = {_vrkevalProc_INF_OP_CHAR, _vrkevalProc_INF_OP_GRA, _vrkevalProc_INF_OP_CHAR_GRA,
                              _vrkevalProc_INF_OP_GRA_CHAR};
constexpr FamilyProcs kSUP = {_vrkevalProc_SUP_OP_CHAR, _vrkevalProc_SUP_OP_GRA, _vrkevalProc_SUP_OP_CHAR_GRA,
                              _vrkevalProc_SUP_OP_GRA_CHAR};

constexpr uint8_t kTYPES[] = {NODE_CTCHR, NODE_CTVCH, NODE_CTGRA, NODE_CTVGR};

constexpr bool _isGraphic(uint8_t uc)
{
    return uc == NODE_CTGRA || uc == NODE_CTVGR;
}

constexpr std::array<vrkevalFuncDescriptor, 96> _rows()
{
    struct OperatorFamily
    {
        int16_t isOperator;
        const FamilyProcs* pprocs;
    };
    const OperatorFamily aoperators[] = {{NODE_EQU_OP, &kEQU}, {NODE_DIFF_OP, &kEQU}, {NODE_INF_OP, &kINF},
                                         {NODE_SEG_OP, &kINF}, {NODE_SUP_OP, &kSUP},  {NODE_IEG_OP, &kSUP}};
    std::array<vrkevalFuncDescriptor, 96> arows{};
    size_t ul = 0;
    for (const OperatorFamily& o : aoperators)
        for (uint8_t ucLeft : kTYPES)
            for (uint8_t ucRight : kTYPES) {
                const FamilyProcs& f = *o.pprocs;
                vrknodeProcEval proc = _isGraphic(ucLeft) ? (_isGraphic(ucRight) ? f.procGra : f.procGraChar)
                                                          : (_isGraphic(ucRight) ? f.procCharGra : f.procChar);
                arows[ul++] = {vrkevalKey(o.isOperator, ucLeft, ucRight), proc};
            }
    return arows;
}

constexpr std::array<vrkevalFuncDescriptor, 96> kROWS = _rows();

} // namespace

vrkevalRows _vrkevalRowsStringCompare()
{
    return kROWS;
}
