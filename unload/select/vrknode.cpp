// Expression nodes: constructors, the CURRENT instant, deep copy, release and
// the two pictures. Ownership follows the status flags: a side marked NOT is
// neither released nor copied as a node, except the converter of a conversion
// node, which is always the node's own copy.
#include "vrknode_int.h"
#include "vrkatom.h"

#include "oassert.h"
#include "ochar.h"
#include "ocnvft.h"
#include "odecimal.h"
#include "olex.h"
#include "olist.h"
#include "omsgs.h"

#include <sys/time.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>

OMSGS_MODULE("$NODE", "$NODED");

// ---------------------------------------------------------------------------
// Name tables

const char* const gpzcNodeOprt[] = {
    "NODE_CONT_DUREE_OP",
    "NODE_CONT_IF_OP",
    "NODE_CONT_IN_OP",
    "NODE_CONT_VAL_OP",
    "NODE_OR_OP",
    "NODE_AND_OP",
    "NODE_NOT_OP",
    "NODE_EQU_OP",
    "NODE_INF_OP",
    "NODE_SUP_OP",
    "NODE_DIFF_OP",
    "NODE_IEG_OP",
    "NODE_SEG_OP",
    "NODE_IN_OP",
    "NODE_LIKE_OP",
    "NODE_PLS_OP",
    "NODE_MNS_OP",
    "NODE_MLT_OP",
    "NODE_DIV_OP",
    "NODE_MNSU_OP",
    "NODE_IS_OP",
    "NODE_INT_OP",
    "NODE_FLT_OP",
    "NODE_DEC_OP",
    "NODE_DTE_OP",
    "NODE_TME_OP",
    "NODE_TST_OP",
    "NODE_YEA_OP",
    "NODE_MON_OP",
    "NODE_DAY_OP",
    "NODE_HOU_OP",
    "NODE_MIN_OP",
    "NODE_SEC_OP",
    "NODE_MIC_OP",
    "NODE_DAYS_OP",
    "NODE_LEN_OP",
    "NODE_NUL_OP",
    "NODE_VAL_OP",
    "NODE_SUBSTR_OP",
    "NODE_STRIP_OP",
    "NODE_CHR_OP",
    "NODE_DIG_OP",
    "NODE_HEX_OP",
    "NODE_VARG_OP",
    "NODE_CONCAT_OP",
    "NODE_IN_OP_RANDOM",
    "NODE_ABS_OP",
    "NODE_CEIL_OP",
    "NODE_DAYOFWEEK_OP",
    "NODE_DAYOFYEAR_OP",
    "NODE_FLOOR_OP",
    "NODE_MNSECONDS_OP",
    "NODE_MOD_OP",
    "NODE_QUARTER_OP",
    "NODE_REAL_OP",
    "NODE_SIGN_OP",
    "NODE_SMINT_OP",
    "NODE_TRUNC_OP",
    "NODE_CONVERSION_OP",
    "NODE_IF_OP",
    "NODE_DUREE_OP",
    "NODE_DIFFTEMPS_OP",
    "",
    "",
    "",
    "",
    "",
    "",
    "NODE_LEFT_OP",
    "NODE_RIGHT_OP",
    "NODE_BIGINT_OP",
    "NODE_DOUBLE_OP",
    "NODE_GRA_OP",
    "NODE_VARCHAR_OP",
};

// The table starts at code 0, so it is four entries shorter than gpzcNodeOprt and the two need
// different index formulas. A spelling does not identify a code: "-" stands at 12 and 15 (codes 48
// and 60) and "IN" at 9 and 41 (codes 36 and 164).
const char* const gpzcNodeOprtMsg[] = {
    "OR",
    "AND",
    "NOT",
    "=",
    "<",
    ">",
    "<>",
    "<=",
    ">=",
    "IN",
    "LIKE",
    "+",
    "-",
    "*",
    "/",
    "-",
    "IS",
    "INTEGER()",
    "FLOAT()",
    "DECIMAL()",
    "DATE()",
    "TIME()",
    "TIMESTAMP()",
    "YEAR()",
    "MONTH()",
    "DAY()",
    "HOUR()",
    "MINUTE()",
    "SECOND()",
    "MICROSECOND()",
    "DAYS()",
    "LENGTH()",
    "NULLIF()",
    "VAL()",
    "SUBSTR()",
    "STRIP()",
    "CHAR()",
    "DIGIT()",
    "HEX()",
    "VARGRAPHIC()",
    "CONCAT",
    "IN",
    "ABS()",
    "CEIL()",
    "DAYOFWEEK()",
    "DAYOFYEAR()",
    "FLOOR()",
    "MIDNIGTHSECONDS()",
    "MOD()",
    "QUARTER()",
    "REAL()",
    "SIGN()",
    "SMALLINT()",
    "TRUNCATE()",
    "CONVERSION",
    "IF",
    "DUREE",
    "DIFFTEMPS",
    "",
    "",
    "",
    "",
    "",
    "",
    "LEFT()",
    "RIGHT()",
    "BIGINT()",
    "DOUBLE()",
    "GRAPHIC()",
    "VARCHAR()",
};

// Codes run from -16 to 276 in steps of 4, which makes 292 / 4 + 1 = 74 names here and 276 / 4 + 1
// = 70 in the message table. Only the counts are checked: two swapped entries would still compile,
// so a new name must go in at the position of its code. The six empty strings hold the places of
// the unused codes.
static_assert(sizeof(gpzcNodeOprt) / sizeof(gpzcNodeOprt[0]) == (NODE_OPRT_LAST - NODE_OPRT_FIRST) / 4 + 1);
static_assert(sizeof(gpzcNodeOprtMsg) / sizeof(gpzcNodeOprtMsg[0]) == NODE_OPRT_LAST / 4 + 1);

// Gives the symbolic name for pictures, or an empty string for a code without an entry, so a
// caller can print the result without testing it.
const char* _vrknodeOprtName(int16_t isCode)
{
    // The remainder test keeps out codes that lie between two entries. Without it
    // NODE_LIKE_ESCAPE_OP (42) would give index 58 / 4 = 14 and be shown as NODE_LIKE_OP. Negative
    // multiples of 4 also leave remainder 0, so the link codes pass.
    if (isCode < NODE_OPRT_FIRST || isCode > NODE_OPRT_LAST || isCode % 4 != 0)
        return "";
    // NODE_PLS_OP is 44, so the index is (44 + 16) / 4 = 15.
    return gpzcNodeOprt[(isCode - NODE_OPRT_FIRST) / 4];
}

const char* _vrknodeOprtMsg(int16_t isCode)
{
    // The lower bound is 0 and not NODE_OPRT_FIRST, because the negative link codes have no
    // spelling and would index before the table. NODE_DAYOFMONTH_OP (101) falls to the remainder
    // test; dividing it would have given 25, the entry of DAY().
    if (isCode < 0 || isCode > NODE_OPRT_LAST || isCode % 4 != 0)
        return "";
    return gpzcNodeOprtMsg[isCode / 4];
}

// Pairs a code word with its printable name. Both lookup tables use it, which is why the signed
// data-type codes are compared as unsigned words.
struct _vrknodeNamedWord
{
    uint16_t usWord;
    const char* pzcName;
};

// The graphic constant 0x440D has no entry, so such a constant is pictured as Unknown.
static const _vrknodeNamedWord _aCtrlTypeNames[] = {
    {NODE_T_INC, "NODE_T_INC"},   {NODE_T_BOOL, "NODE_T_BOOL"}, {NODE_T_NULL, "NODE_T_NULL"},
    {NODE_T_SMI, "NODE_T_SMI"},   {NODE_T_INT, "NODE_T_INT"},   {NODE_T_DEC, "NODE_T_DEC"},
    {NODE_T_FLT, "NODE_T_FLT"},   {NODE_T_BIG, "NODE_T_BIG"},   {NODE_T_CHN, "NODE_T_CHN"},
    {NODE_T_DTE, "NODE_T_DTE"},   {NODE_T_TME, "NODE_T_TME"},   {NODE_T_TST, "NODE_T_TST"},
    {NODE_T_VSMI, "NODE_T_VSMI"}, {NODE_T_VINT, "NODE_T_VINT"}, {NODE_T_VDEC, "NODE_T_VDEC"},
    {NODE_T_VFLT, "NODE_T_VFLT"}, {NODE_T_VBIG, "NODE_T_VBIG"}, {NODE_T_VCHR, "NODE_T_VCHR"},
    {NODE_T_VVCH, "NODE_T_VVCH"}, {NODE_T_VGRA, "NODE_T_VGRA"}, {NODE_T_VVGR, "NODE_T_VVGR"},
    {NODE_T_VDTE, "NODE_T_VDTE"}, {NODE_T_VTME, "NODE_T_VTME"}, {NODE_T_VTST, "NODE_T_VTST"},
};

const char* _vrknodeCtrlTypeStr(uint16_t usCtrlType)
{
    // The whole word must match. A control type that also carries NODE_T_LONG, such as 0x2507, is
    // not found under its base type 0x2407.
    for (const auto& named : _aCtrlTypeNames)
        if (named.usWord == usCtrlType)
            return named.pzcName;
    return "Unknown";
}

static const _vrknodeNamedWord _aDataTypeNames[] = {
    {NODE_CTSMI, "NODE_CTSMI"},     {NODE_CTINT, "NODE_CTINT"},   {NODE_CTDEC, "NODE_CTDEC"},
    {NODE_CTFLT, "NODE_CTFLT"},     {NODE_CTBIG, "NODE_CTBIG"},   {NODE_CTCHR, "NODE_CTCHR"},
    {NODE_CTVCH, "NODE_CTVCH"},     {NODE_CTDTE, "NODE_CTDTE"},   {NODE_CTTME, "NODE_CTTME"},
    {NODE_CTTST, "NODE_CTTST"},     {NODE_CTGRA, "NODE_CTGRA"},   {NODE_CTVGR, "NODE_CTVGR"},
    {NODE_CTBLOB, "NODE_CTBLOB"},   {NODE_CTCLOB, "NODE_CTCLOB"}, {NODE_CTDBCLOB, "NODE_CTDBCLOB"},
    {NODE_CTROWID, "NODE_CTROWID"},
};

const char* _vrknodeDataTypeStr2(int16_t isCode)
{
    // The cast turns the negative attributes into large words (-4 becomes 0xFFFC) that match no
    // entry, so a NULL constant and an unchecked column reference both come out as Inconnu.
    for (const auto& named : _aDataTypeNames)
        if (named.usWord == static_cast<uint16_t>(isCode))
            return named.pzcName;
    return "Inconnu";
}

// Replaces the character-class bits of the node and leaves its ownership, nullable and
// substitution flags alone.
void _vrknodeSetBCS(VRKNODE* pnode, unsigned int uiCharFlags)
{
    // With status 0x0420 and flags 0x0011 the old class 0x0020 goes, only 0x0010 is taken from the
    // flags, and the result is 0x0410. Masking the incoming flags matters: their low bits would
    // otherwise land on NODE_LEFT_NOT and NODE_RIGHT_NOT and change who releases the sides.
    pnode->usStatus = static_cast<uint16_t>((pnode->usStatus & ~NODE_CLASS_MASK) | (uiCharFlags & NODE_CLASS_MASK));
}

// ---------------------------------------------------------------------------
// Construction

// Spans keep the low 16 bits of the parser's lines and columns.
static void _vrknodeSetSpan(VRKNODE* pnode, const olexLocation* pfirst, const olexLocation* plast)
{
    // The two ends are independent; an end without a location keeps the zeros of the allocation.
    if (pfirst != nullptr) {
        pnode->isFirstLine = static_cast<int16_t>(pfirst->first_line);
        pnode->isFirstColumn = static_cast<int16_t>(pfirst->first_column);
    }
    if (plast != nullptr) {
        pnode->isLastLine = static_cast<int16_t>(plast->last_line);
        pnode->isLastColumn = static_cast<int16_t>(plast->last_column);
    }
}

static VRKNODE* _vrknodeAlloc()
{
    // The constructors set only the fields they know and count on zero for the rest: control type
    // NODE_T_INC, no code page, no evaluation procedure. The record comes from the C allocator, so
    // it has to go back through std::free.
    return static_cast<VRKNODE*>(std::calloc(1, sizeof(VRKNODE)));
}

VRKNODE* vrknodeCreate(int16_t isKind, int16_t isAttr, void* left, void* right, uint16_t usStatus,
                       const olexLocation* pfirst, const olexLocation* plast)
{
    VRKNODE* pnode = _vrknodeAlloc();
    if (pnode == nullptr)
        return nullptr;
    pnode->isTypeNoeud = isKind;
    pnode->isAttr = isAttr;
    // Both sides are stored through the untyped union member. Only the kind, the attribute and the
    // status flags tell later code what they hold, so a raw value passed without its NOT flag
    // would be released as if it were a pointer.
    pnode->left.pValue = left;
    pnode->right.pValue = right;
    pnode->usStatus = usStatus;
    _vrknodeSetSpan(pnode, pfirst, plast);
    return pnode;
}

// A constant over a copy of ulSize bytes.
static VRKNODE* _vrknodeCreateCste(int16_t isAttr, uint16_t usCtrlType, int16_t isLen, const void* pvValue,
                                   size_t ulSize, const olexLocation* pfirst, const olexLocation* plast)
{
    void* pBuffer = std::malloc(ulSize);
    if (pBuffer == nullptr)
        return nullptr;
    // Copying lets the callers pass the address of a local variable, as the numeric constructors
    // do.
    std::memcpy(pBuffer, pvValue, ulSize);
    // Status 0 makes the node owner of the buffer and of any constant later linked on its right.
    VRKNODE* pnode = vrknodeCreate(NODE_CSTE, isAttr, pBuffer, nullptr, 0, pfirst, plast);
    if (pnode == nullptr) {
        // A failed vrknodeCreate does not take the buffer over, so it is released here.
        std::free(pBuffer);
        return nullptr;
    }
    pnode->usCtrlType = usCtrlType;
    pnode->usLen = isLen;
    return pnode;
}

VRKNODE* vrknodeCreateNull(const olexLocation* pfirst, const olexLocation* plast)
{
    // A NULL constant has no value buffer. Code that reads a constant's value must test
    // left.pValue first, as the picture does.
    VRKNODE* pnode = vrknodeCreate(NODE_CSTE, NODE_ATTR_NULL, nullptr, nullptr, NODE_NULLABLE, pfirst, plast);
    if (pnode != nullptr)
        pnode->usCtrlType = NODE_T_NULL;
    return pnode;
}

VRKNODE* vrknodeCreateInteger(int32_t iValue, const olexLocation* pfirst, const olexLocation* plast)
{
    return _vrknodeCreateCste(NODE_CTINT, NODE_T_INT, 4, &iValue, sizeof(iValue), pfirst, plast);
}

VRKNODE* vrknodeCreateBigint(int64_t llValue, const olexLocation* pfirst, const olexLocation* plast)
{
    return _vrknodeCreateCste(NODE_CTBIG, NODE_T_BIG, 8, &llValue, sizeof(llValue), pfirst, plast);
}

VRKNODE* vrknodeCreateFloat(double dValue, const olexLocation* pfirst, const olexLocation* plast)
{
    return _vrknodeCreateCste(NODE_CTFLT, NODE_T_FLT, 8, &dValue, sizeof(dValue), pfirst, plast);
}

// The decimal is copied into a malloc'ed buffer, so that every value buffer of
// every constant is released the same way.
VRKNODE* vrknodeCreateDecimal(odec* pdecValue, const olexLocation* pfirst, const olexLocation* plast)
{
    if (pdecValue == nullptr)
        return nullptr;
    // Precision and scale share the length field: DECIMAL(9,2) gives 9 << 8 | 2 = 0x0902, or 2306.
    // This is not a byte count. It has to be computed before the decimal is destroyed below.
    int16_t isLen = static_cast<int16_t>(pdecValue->ucPrecision << 8 | pdecValue->ucScale);
    VRKNODE* pnode = _vrknodeCreateCste(NODE_CTDEC, NODE_T_DEC, isLen, pdecValue, sizeof(odec), pfirst, plast);
    // Runs whether or not the constant was made, so the caller must not touch its decimal after
    // the call in either case.
    odecDestroy(pdecValue);
    return pnode;
}

VRKNODE* vrknodeCreateLitteral(const ochar* pcharText, const olexLocation* pfirst, const olexLocation* plast)
{
    if (pcharText == nullptr)
        return nullptr;
    int iBytes = pcharText->iSizeUsed;
    // The length travels in 16 bits: a longer text could only be cut.
    if (iBytes < 0 || iBytes > std::numeric_limits<int16_t>::max())
        return nullptr;
    // The DBCS flag decides both the type and the unit of the length. Six bytes of DBCS text give
    // a GRAPHIC constant of length 3, and six bytes of other text a CHAR constant of length 6. The
    // limit above applies to bytes, so a graphic constant holds at most 16383 characters.
    bool boGraphic = (pcharText->usFlags & OCHAR_F_DBCS) != 0;
    int16_t isLen = static_cast<int16_t>(boGraphic ? iBytes / 2 : iBytes);

    // Two bytes go in front for the length, so an empty text still gets a buffer, one that holds
    // only the length 0.
    auto* pcBuffer = static_cast<char*>(std::malloc(static_cast<size_t>(iBytes) + 2));
    if (pcBuffer == nullptr)
        return nullptr;
    std::memcpy(pcBuffer, &isLen, 2);
    if (iBytes > 0)
        std::memcpy(pcBuffer + 2, ocharGetBuffer(pcharText), static_cast<size_t>(iBytes));

    VRKNODE* pnode = vrknodeCreate(NODE_CSTE, boGraphic ? NODE_CTGRA : NODE_CTCHR, pcBuffer, nullptr, 0, pfirst, plast);
    if (pnode == nullptr) {
        // The node never came to own the buffer, so it would leak without this.
        std::free(pcBuffer);
        return nullptr;
    }
    pnode->usCtrlType = boGraphic ? NODE_T_GRA_CSTE : NODE_T_CHN;
    pnode->usLen = isLen;
    pnode->usCcsid = pcharText->usCCSID;
    // Only class bits are changed, so the status keeps both NOT flags clear and the node stays
    // owner of its buffer.
    _vrknodeSetBCS(pnode, pcharText->usFlags);
    return pnode;
}

// The CURRENT instant: written by the first CURRENT of the process (during the
// parse, in the main thread), read afterwards; forked children inherit it.
static char acBuffer[11];
static bool boInitialized = false;
static vrknodeClockProc gprocClock = nullptr;

void vrknodeSetClock(vrknodeClockProc procClock)
{
    // Trees already built keep the instant they were given, since each CURRENT constant copies its
    // bytes; only later calls see the new clock.
    gprocClock = procClock;
    boInitialized = false;
}

static int _vrknodeSystemClock(timeval* ptv)
{
    return gettimeofday(ptv, nullptr);
}

// Packs two decimal digits into one byte, tens in the high half: 57 becomes 0x57. The input must
// not be negative; above 99 only the last two digits survive.
static uint8_t _vrknodeBcd(int iValue)
{
    return static_cast<uint8_t>((iValue / 10 % 10) << 4 | iValue % 10);
}

static void _vrknodeTakeInstant()
{
    timeval tv{};
    (gprocClock != nullptr ? gprocClock : _vrknodeSystemClock)(&tv);
    time_t tSeconds = tv.tv_sec;
    tm tmLocal{};
    // The instant is split in the local time zone of the process, so the CURRENT values are local
    // times and not UTC.
    localtime_r(&tSeconds, &tmLocal);
    int iYear = tmLocal.tm_year + 1900;
    int iMicro = static_cast<int>(tv.tv_usec);
    // Ten two-digit groups from century to microseconds. For 2024-03-05 14:07:09.123456 they are
    // 20, 24, 3, 5, 14, 7, 9, 12, 34 and 56, and the buffer then reads 20 24 03 05 14 07 09 12 34
    // 56 in hexadecimal. The order matters, because vrknodeCreateCurrent cuts dates and times out
    // of it by offset.
    const int aiGroups[10] = {iYear / 100,    iYear % 100,    tmLocal.tm_mon + 1, tmLocal.tm_mday,    tmLocal.tm_hour,
                              tmLocal.tm_min, tmLocal.tm_sec, iMicro / 10000,     iMicro / 100 % 100, iMicro % 100};
    for (int i = 0; i < 10; i++)
        acBuffer[i] = static_cast<char>(_vrknodeBcd(aiGroups[i]));
    acBuffer[10] = 0;
    // From here on each CURRENT of the process cuts from the same bytes, so a CURRENT DATE and a
    // CURRENT TIME cannot fall on two sides of midnight.
    boInitialized = true;
}

VRKNODE* vrknodeCreateCurrent(int16_t isType)
{
    if (!boInitialized)
        _vrknodeTakeInstant();

    // Describes how one type is cut out of the instant buffer, and the control type and operator
    // that go with it.
    struct Part
    {
        int16_t isType;
        int iOffset;
        int16_t isLen;
        uint16_t usCtrlType;
        int16_t isOprt;
    };
    // The date is bytes 0 to 3, the time bytes 4 to 6, and the timestamp all ten. A change to the
    // group order in _vrknodeTakeInstant must be matched here.
    static const Part aParts[] = {
        {NODE_CTDTE, 0, 4, NODE_T_DTE, NODE_DTE_OP},
        {NODE_CTTME, 4, 3, NODE_T_TME, NODE_TME_OP},
        {NODE_CTTST, 0, 10, NODE_T_TST, NODE_TST_OP},
    };
    const Part* ppart = nullptr;
    for (const auto& part : aParts)
        if (part.isType == isType)
            ppart = &part;
    if (ppart == nullptr)
        return vrknodeCreate(NODE_CSTE, isType, nullptr, nullptr, 0, nullptr, nullptr);

    // Room for the two length bytes and the longest part, the ten bytes of a timestamp.
    char acValue[12];
    // The value takes the layout of date-time constants, length first and then packed digits. A
    // time is 3 followed by three bytes, five in all, which is also the count the picture dumps.
    std::memcpy(acValue, &ppart->isLen, 2);
    std::memcpy(acValue + 2, acBuffer + ppart->iOffset, static_cast<size_t>(ppart->isLen));
    VRKNODE* pnodeCste = _vrknodeCreateCste(isType, ppart->usCtrlType, ppart->isLen, acValue,
                                            static_cast<size_t>(ppart->isLen) + 2, nullptr, nullptr);
    if (pnodeCste == nullptr)
        return nullptr;
    // The constant becomes the left operand of the matching function, so CURRENT DATE has the same
    // shape as DATE applied to a constant.
    VRKNODE* pnode = vrknodeCreate(NODE_OPRT, ppart->isOprt, pnodeCste, nullptr, 0, nullptr, nullptr);
    if (pnode == nullptr)
        vrknodeDestroy(pnodeCste);
    return pnode;
}

// With NODE_RIGHT, a list of A, an empty reference, B and C gives A -> B -> C and returns A. A
// list without nodes gives none.
VRKNODE* vrknodeCreateFromListRef(olist* plist, int iSide)
{
    if (plist == nullptr)
        return nullptr;
    VRKNODE* pnodeFirst = nullptr;
    VRKNODE* pnodeCurrent = nullptr;
    for (auto* pitem = static_cast<olistRefItem*>(plist->pitemTop); pitem != nullptr; pitem = pitem->next) {
        auto* pnode = static_cast<VRKNODE*>(pitem->pRef);
        if (pnode == nullptr)
            continue; // a hole would cut the chain
        if (pnodeFirst == nullptr)
            pnodeFirst = pnode;
        else if (iSide == NODE_RIGHT)
            pnodeCurrent->right.pnode = pnode;
        else
            pnodeCurrent->left.pnode = pnode;
        // The link of the previous node is overwritten without releasing what it held, so nodes
        // should arrive with that side empty. The link of the last node is left as it was.
        pnodeCurrent = pnode;
    }
    return pnodeFirst;
}

VRKNODE* vrknodeCreateConversion(VRKNODE* pnodeOperand, const pcnvftConverter* pconverter, uint16_t usCcsidTarget)
{
    // The converter is copied before the node exists, so a failure at this point has nothing else
    // to undo.
    pcnvftConverter* pconverterOwn = ocnvftCloneConverter(pconverter);
    if (pconverterOwn == nullptr)
        return nullptr;
    // NODE_RIGHT_NOT keeps tree code from treating the converter as a node. Release and copy
    // recognise this case by the attribute, so flag and attribute must stay together.
    VRKNODE* pnode =
        vrknodeCreate(NODE_OPRT, NODE_CONVERSION_OP, pnodeOperand, pconverterOwn, NODE_RIGHT_NOT, nullptr, nullptr);
    if (pnode == nullptr) {
        ocnvftDestroyConverter(pconverterOwn);
        return nullptr;
    }
    // The conversion takes over the control type of its operand; without an operand it stays
    // NODE_T_INC.
    pnode->usCtrlType = pnodeOperand != nullptr ? pnodeOperand->usCtrlType : 0;
    pnode->usCcsid = usCcsidTarget;
    return pnode;
}

uint32_t vrknodeSetConverter(VRKNODE* pnode, const pcnvftConverter* pconverter)
{
    // On another operator the right side is a node or a raw value, and destroying it as a
    // converter would corrupt memory.
    OASSERT(pnode != NULL && pnode->isTypeNoeud == NODE_OPRT && pnode->isAttr == NODE_CONVERSION_OP);
    // The new copy is made before the old converter goes. That keeps the node usable on failure,
    // and also lets a caller pass the converter the node already holds.
    pcnvftConverter* pconverterOwn = ocnvftCloneConverter(pconverter);
    if (pconverterOwn == nullptr)
        return OCHAR_RC_NO_MEMORY;
    ocnvftDestroyConverter(pnode->right.pConverter);
    pnode->right.pConverter = pconverterOwn;
    return 0;
}

// ---------------------------------------------------------------------------
// Release

void _vrknodeDelete(VRKNODE* pnode)
{
    // Releases what the two sides hold but not the node record itself, which vrknodeDestroy frees
    // afterwards.
    if (pnode == nullptr)
        return;
    switch (pnode->isTypeNoeud) {
    case NODE_OPRT:
        if (!(pnode->usStatus & NODE_LEFT_NOT))
            vrknodeDestroy(pnode->left.pnode);
        if (pnode->usStatus & NODE_RIGHT_NOT) {
            // The one case where a side marked NOT is still released: the converter is the node's
            // private copy. Any other marked right side is a raw value and is left alone.
            if (pnode->isAttr == NODE_CONVERSION_OP)
                ocnvftDestroyConverter(pnode->right.pConverter);
        } else
            vrknodeDestroy(pnode->right.pnode);
        break;
    case NODE_VAR:
        // A substituted reference points at the unit's row entry, which it does not own.
        if (!(pnode->usStatus & (NODE_LEFT_NOT | NODE_SUBS)) && pnode->left.pcolVal != nullptr)
            vrkcolDestroy(pnode->left.pcolVal);
        break;
    case NODE_CSTE:
        // Copies made by vrknodeClone carry NODE_LEFT_NOT because they share the buffer with their
        // source; freeing it here would pull it from under the source.
        if (!(pnode->usStatus & NODE_LEFT_NOT))
            std::free(pnode->left.pValue);
        // When the call comes from vrknodeDestroy this side is already detached and empty. It
        // holds something only when a constant is emptied on its own.
        if (!(pnode->usStatus & NODE_RIGHT_NOT))
            vrknodeDestroy(pnode->right.pnode); // the rest of an IN list
        break;
    // For an unknown kind, sides not marked NOT are taken to be plain malloc'ed buffers.
    default:
        if (!(pnode->usStatus & NODE_LEFT_NOT))
            std::free(pnode->left.pValue);
        if (!(pnode->usStatus & NODE_RIGHT_NOT))
            std::free(pnode->right.pValue);
        break;
    }
    // Clearing both sides leaves an empty shell, so emptying the same node again releases nothing
    // twice.
    pnode->left.pValue = nullptr;
    pnode->right.pValue = nullptr;
}

// The constants of an IN list hang on each other's right side; they are released
// in a loop so that a long list does not nest calls.
void vrknodeDestroy(VRKNODE* pnode)
{
    while (pnode != nullptr) {
        VRKNODE* pnodeNext = nullptr;
        if (pnode->isTypeNoeud == NODE_CSTE && !(pnode->usStatus & NODE_RIGHT_NOT)) {
            pnodeNext = pnode->right.pnode;
            // The follower must be detached first; otherwise _vrknodeDelete would release it by a
            // nested call and the loop would then visit freed memory. Nodes other than list
            // constants leave pnodeNext empty, so the loop ends after them.
            pnode->right.pnode = nullptr;
        }
        _vrknodeDelete(pnode);
        std::free(pnode);
        pnode = pnodeNext;
    }
}

// ---------------------------------------------------------------------------
// Copy

// One node; a constant's list follower is left to the caller. On failure
// nothing of the copy remains.
static VRKNODE* _vrknodeCloneOne(const VRKNODE* pnode)
{
    VRKNODE* pnodeNew = _vrknodeAlloc();
    if (pnodeNew == nullptr)
        return nullptr;
    *pnodeNew = *pnode;
    // The record copy above brought the source's pointers along. They are cleared at once so that
    // the failure path, which destroys the new node, cannot release anything that belongs to the
    // source. The plain fields, flags and evaluation procedure included, stay copied.
    pnodeNew->left.pValue = nullptr;
    pnodeNew->right.pValue = nullptr;

    switch (pnode->isTypeNoeud) {
    case NODE_OPRT:
        // A side marked NOT is copied as a bare value. Otherwise the operand is cloned
        // recursively, and an empty result for an operand that exists means memory ran out.
        if (pnode->usStatus & NODE_LEFT_NOT)
            pnodeNew->left = pnode->left;
        else if (pnode->left.pnode != nullptr && (pnodeNew->left.pnode = vrknodeClone(pnode->left.pnode)) == nullptr)
            break;
        if (pnode->usStatus & NODE_RIGHT_NOT) {
            // A converter cannot be shared as a raw value would be, because both nodes would
            // release it.
            if (pnode->isAttr != NODE_CONVERSION_OP)
                pnodeNew->right = pnode->right;
            else if (pnode->right.pConverter != nullptr &&
                     (pnodeNew->right.pConverter = ocnvftCloneConverter(pnode->right.pConverter)) == nullptr)
                break;
        } else if (pnode->right.pnode != nullptr &&
                   (pnodeNew->right.pnode = vrknodeClone(pnode->right.pnode)) == nullptr)
            break;
        return pnodeNew;
    case NODE_VAR:
        // A substituted reference shares the row entry with its source, and the copied NODE_SUBS
        // flag keeps the copy from releasing it.
        if (pnode->usStatus & (NODE_LEFT_NOT | NODE_SUBS))
            pnodeNew->left = pnode->left;
        else if (pnode->left.pcolVal != nullptr &&
                 (pnodeNew->left.pcolVal = _vrkcolCloneWithoutExpression(pnode->left.pcolVal)) == nullptr)
            break;
        return pnodeNew;
    // Serves constants and unknown kinds alike.
    default:
        // The copy shares the value buffer and owns nothing of the source's.
        pnodeNew->left = pnode->left;
        // NODE_RIGHT_NOT is provisional: vrknodeClone clears it when it attaches a follower.
        pnodeNew->usStatus |= NODE_LEFT_NOT | NODE_RIGHT_NOT;
        return pnodeNew;
    }
    // A half-built operator releases the side already cloned; the side that failed is still empty.
    vrknodeDestroy(pnodeNew);
    return nullptr;
}

VRKNODE* vrknodeClone(const VRKNODE* pnode)
{
    if (pnode == nullptr)
        return nullptr;
    VRKNODE* pnodeFirst = _vrknodeCloneOne(pnode);
    // A list of constants is copied along its right links, in a loop; each copy
    // owns its follower, which the source's flag word may not say.
    VRKNODE* pnodeLast = pnodeFirst;
    // The conditions look at the source node, and the copy only trails behind. For a list 1, 2, 3
    // the loop runs twice, and the copy of 3 keeps NODE_RIGHT_NOT with an empty right side.
    while (pnodeLast != nullptr && pnode->isTypeNoeud == NODE_CSTE && !(pnode->usStatus & NODE_RIGHT_NOT) &&
           pnode->right.pnode != nullptr) {
        pnode = pnode->right.pnode;
        VRKNODE* pnodeNext = _vrknodeCloneOne(pnode);
        if (pnodeNext == nullptr) {
            // The copies made so far are already linked, so releasing the first one releases them
            // all.
            vrknodeDestroy(pnodeFirst);
            return nullptr;
        }
        pnodeLast->right.pnode = pnodeNext;
        // Without this, vrknodeDestroy would stop at this node and the rest of the copied list
        // would leak.
        pnodeLast->usStatus &= static_cast<uint16_t>(~NODE_RIGHT_NOT);
        pnodeLast = pnodeNext;
    }
    return pnodeFirst;
}

// ---------------------------------------------------------------------------
// Use

int32_t vrknodeGetLen(const VRKNODE* pnode)
{
    OASSERT(pnode != NULL);
    // For a DECIMAL the result is the packed precision and scale, 2306 for DECIMAL(9,2), and for
    // graphic text it counts characters. A caller that needs bytes has to look at the type as
    // well.
    if (pnode->usCtrlType & NODE_T_LONG)
        return static_cast<int32_t>(pnode->ulLongLen);
    return pnode->usLen;
}

bool vrknodeIsOprt(const VRKNODE* pnode, int16_t isCode)
{
    OASSERT(pnode != NULL);
    // NODE_OR_OP is itself 0, so asking for it here matches every operator; a test for OR has to
    // compare isAttr directly.
    return pnode->isTypeNoeud == NODE_OPRT && (isCode == 0 || pnode->isAttr == isCode);
}

// ---------------------------------------------------------------------------
// Pictures

void _vrkPicture(const vrkPictureSink& sink, const char* pzcFormat, ...)
{
    va_list args;
    va_start(args, pzcFormat);
    // The file wins when a sink names both destinations; with neither, nothing is written.
    if (sink.pfile != nullptr)
        std::vfprintf(sink.pfile, pzcFormat, args);
    else if (sink.pzcChannel != nullptr) {
        // A trace line is cut after 511 characters, while the file has no such limit.
        char acLine[512];
        std::vsnprintf(acLine, sizeof(acLine), pzcFormat, args);
        // The finished text is passed as an argument and not as a format, so a percent sign in it
        // is not interpreted a second time.
        omsgsTraceTo(sink.pzcChannel, "%s", acLine);
    }
    va_end(args);
}

void _vrkPictureDump(const vrkPictureSink& sink, const void* pvBytes, long lCount)
{
    ocharDumpBuffer(pvBytes, sink.pfile, pvBytes, lCount);
}

static void _vrknodePrintFlag(const VRKNODE* pnode, const vrkPictureSink& sink)
{
    struct Flag
    {
        uint16_t usBit;
        const char* pzcName;
    };
    // A null name marks the flag whose spelling depends on the destination.
    static const Flag aFlags[] = {
        {NODE_LEFT_NOT, "LEFT_NOT"},
        {NODE_RIGHT_NOT, "RIGHT_NOT"},
        {NODE_VARIABLE_LENGTH, nullptr},
        {NODE_NULLABLE, "NULLABLE"},
        {NODE_SBCS, "SBCS"},
        {NODE_DBCS, "DBCS"},
        {NODE_VBCS, "VBCS"},
        {NODE_FBD, "FBD"},
        {NODE_SUBS, "SUBS"},
    };
    _vrkPicture(sink, "    status   : 0x%04x", pnode->usStatus);
    for (const auto& flag : aFlags)
        if (pnode->usStatus & flag.usBit) {
            // The file picture keeps the spelling its readers know.
            const char* pzcName = flag.pzcName != nullptr ? flag.pzcName
                                  : sink.pfile != nullptr ? "VARIABLE_LENGHT"
                                                          : "VARIABLE_LENGTH";
            _vrkPicture(sink, " %s", pzcName);
        }
    _vrkPicture(sink, "\n");
}

// Shows one constant only. The further constants of an IN list hang on its right side and are not
// followed.
static void _vrknodePrintCste(const VRKNODE* pnode, const vrkPictureSink& sink)
{
    _vrkPicture(sink, "    type     : 0x%02x %s\n", static_cast<uint16_t>(pnode->isAttr),
                _vrknodeDataTypeStr2(pnode->isAttr));
    _vrkPicture(sink, "    ctrl     : 0x%04x %s ccsid %u\n", pnode->usCtrlType, _vrknodeCtrlTypeStr(pnode->usCtrlType),
                pnode->usCcsid);
    _vrkPicture(sink, "    external : 0x%04x %s len %d\n", pnode->usExternalType,
                _vrknodeCtrlTypeStr(pnode->usExternalType), pnode->isExternalLen);
    _vrknodePrintFlag(pnode, sink);
    const void* pValue = pnode->left.pValue;
    _vrkPicture(sink, "    value    : %p\n", pValue);
    // A NULL constant has nothing behind the pointer, so reading the value has to stop here.
    if (pValue == nullptr)
        return;
    switch (pnode->isAttr) {
    case NODE_CTSMI: {
        int16_t isValue;
        std::memcpy(&isValue, pValue, sizeof(isValue));
        _vrkPicture(sink, "    = %d\n", isValue);
        break;
    }
    case NODE_CTINT: {
        int32_t iValue;
        std::memcpy(&iValue, pValue, sizeof(iValue));
        _vrkPicture(sink, "    = %d\n", iValue);
        break;
    }
    case NODE_CTFLT: {
        double dValue;
        std::memcpy(&dValue, pValue, sizeof(dValue));
        _vrkPicture(sink, "    = %g\n", dValue);
        break;
    }
    case NODE_CTDEC: _vrkPictureDump(sink, pValue, sizeof(odec)); break;
    case NODE_CTCHR:
    // The stored length leaves out its own two bytes, hence the 2 added. The fixed counts for
    // date-times below include them too: 2 + 4, 2 + 3 and 2 + 10.
    case NODE_CTVCH: _vrkPictureDump(sink, pValue, pnode->usLen + 2L); break;
    case NODE_CTDTE: _vrkPictureDump(sink, pValue, 6); break;
    case NODE_CTTME: _vrkPictureDump(sink, pValue, 5); break;
    case NODE_CTTST: _vrkPictureDump(sink, pValue, 12); break;
    default: break;
    }
}

static void _vrknodePrintVar(const VRKNODE* pnode, const vrkPictureSink& sink)
{
    _vrkPicture(sink, "    type     : 0x%02x %s\n", static_cast<uint16_t>(pnode->isAttr),
                _vrknodeDataTypeStr2(pnode->isAttr));
    _vrkPicture(sink, "    ctrl     : 0x%04x %s\n", pnode->usCtrlType, _vrknodeCtrlTypeStr(pnode->usCtrlType));
    _vrknodePrintFlag(pnode, sink);
    _vrkPicture(sink, "    external : 0x%04x %s len %d\n", pnode->usExternalType,
                _vrknodeCtrlTypeStr(pnode->usExternalType), pnode->isExternalLen);
    // NODE_SUBS is tested first because the left side is then a row entry, and reading it as a
    // column descriptor would misinterpret the memory.
    if (pnode->usStatus & NODE_SUBS)
        _vrkPicture(sink, "    row entry: %p\n", pnode->left.pValue);
    else if (pnode->left.pcolVal != nullptr && !(pnode->usStatus & NODE_LEFT_NOT))
        _vrkcolPicture(pnode->left.pcolVal, sink);
}

static void _vrknodePrintOprt(const VRKNODE* pnode, const vrkPictureSink& sink, int32_t iDepth)
{
    _vrkPicture(sink, "    oper     : 0x%04x %s\n", static_cast<uint16_t>(pnode->isAttr),
                _vrknodeOprtName(pnode->isAttr));
    _vrkPicture(sink, "    ctrl     : 0x%04x %s\n", pnode->usCtrlType, _vrknodeCtrlTypeStr(pnode->usCtrlType));
    _vrkPicture(sink, "    external : 0x%04x %s len %d\n", pnode->usExternalType,
                _vrknodeCtrlTypeStr(pnode->usExternalType), pnode->isExternalLen);
    _vrknodePrintFlag(pnode, sink);

    struct Side
    {
        const char* pzcName;
        uint16_t usNot;
        const void* pValue;
    };
    // Both sides are read through the untyped member, since the flag checked in the loop decides
    // whether the value is a node at all.
    const Side aSides[2] = {{"left", NODE_LEFT_NOT, pnode->left.pValue},
                            {"right", NODE_RIGHT_NOT, pnode->right.pValue}};
    for (const Side& side : aSides) {
        // A marked side is printed as a number and never followed. Only its low 32 bits appear, so
        // the converter address of a conversion node may be shortened.
        if (pnode->usStatus & side.usNot)
            _vrkPicture(sink, "    %-5s    : %08x\n", side.pzcName,
                        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(side.pValue)));
        else if (side.pValue != nullptr) {
            _vrkPicture(sink, "%03d %s ------>\n", iDepth, side.pzcName);
            // The markers around the nested picture carry the parent's depth and the operand one
            // more, so openings and closings can be paired by number.
            _vrknodePicture(static_cast<const VRKNODE*>(side.pValue), sink, iDepth + 1);
            _vrkPicture(sink, "%03d <------ %s\n", iDepth, side.pzcName);
        }
    }
}

void _vrknodePicture(const VRKNODE* pnode, const vrkPictureSink& sink, int32_t iDepth)
{
    // Printed before the null test, so an empty tree still leaves a line in the picture.
    _vrkPicture(sink, "%03d node %p\n", iDepth, static_cast<const void*>(pnode));
    if (pnode == nullptr)
        return;
    _vrkPicture(sink, "    ccsid %u len %d\n", pnode->usCcsid, pnode->usLen);
    switch (pnode->isTypeNoeud) {
    case NODE_CSTE: _vrknodePrintCste(pnode, sink); break;
    case NODE_VAR: _vrknodePrintVar(pnode, sink); break;
    case NODE_OPRT: _vrknodePrintOprt(pnode, sink, iDepth); break;
    default: _vrkPicture(sink, "    kind %d\n", pnode->isTypeNoeud); break;
    }
}

void vrknodePrint(const VRKNODE* pnode, FILE* pfile, int32_t iDepth)
{
    if (pfile != nullptr)
        _vrknodePicture(pnode, vrkPictureSink{pfile, nullptr}, iDepth);
}

void vrknodePrintServices(const VRKNODE* pnode, const char* pzcChannel, int32_t iDepth)
{
    if (pzcChannel != nullptr)
        _vrknodePicture(pnode, vrkPictureSink{nullptr, pzcChannel}, iDepth);
}

// ---------------------------------------------------------------------------
// Expression trees in atoms: released, copied and printed here for the task
// model, registered before main runs.

static const vrkatomValueOps gnodeAtomOps = {
    [](void* pv) { vrknodeDestroy(static_cast<VRKNODE*>(pv)); },
    [](const void* pv) -> void* { return vrknodeClone(static_cast<const VRKNODE*>(pv)); },
    [](const void* pv, FILE* pfile, const char* pzcSelector) {
        // The selector serves as trace channel only when there is no file.
        if (pfile != nullptr)
            vrknodePrint(static_cast<const VRKNODE*>(pv), pfile, 0);
        else
            vrknodePrintServices(static_cast<const VRKNODE*>(pv), pzcSelector, 0);
    }};

// Atom copies go through vrknodeClone and so share the value buffers of constants; the atom copied
// from must outlive its copies. The table has static storage, so its address stays valid for the
// whole run.
void vrknodeRegisterSlots()
{
    vrkatomRegisterValueOps(VRKATOM_VALUE_NODE, &gnodeAtomOps);
}
