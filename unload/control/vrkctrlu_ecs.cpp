// The column checks of the four output formats: each gives the output column
// of a sub-task its output type code (the half of the conversion key that
// selects the converter), and where the format asks for it the field width,
// the output code page, the date or time format letter and the decision on a
// null indicator. A SELECT that DB2 runs marks its input codes with 0xD000.
#include "vrkctrl_int.h"

#include "oassert.h"
#include "ofail.h"
#include "ochar.h"
#include "ocnvft.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "osysibm.h"
#include "vrk3udb.h"
#include "vrkatom.h"
#include "vrkcol.h"
#include "vrktask.h"
#include "vrkucore.h"

#include <algorithm>
#include <string>

// Settles how one column of a sub-task is converted, working on two column records that the task's
// atoms point to: the source and the output. vrkcontrolUdbEcs is the entry: it prepares the source
// column, runs the check of the requested format, then derives the output's class flags from the
// code page that check left. The checks share small helpers that read inherited options, and they
// write their results straight into the two records. Order matters: source nullability must be
// recorded before a check reads it, and the indicator bit is settled only once the output code is
// stored.
OMSGS_MODULE("$CTRLU", "$CTRLUD");

namespace {

constexpr int32_t CTRL_ASC_LOB_FILE_NAME = 255;
constexpr int32_t CTRL_ASC_LOB_MAX = 32700;
// A DBCLOB length counts two-byte characters, so 16350 of them fill the same 32700 bytes as
// CTRL_ASC_LOB_MAX.
constexpr int32_t CTRL_ASC_DBCLOB_MAX = 16350;

// The pointers lead to the live columns, while ulType and boSourceNull are copies taken when
// _ctrlEcs runs. Bits added later to the source do not show in them.
struct _ctrlEcsColumns
{
    VRKCOL* pcolSource;
    VRKCOL* pcolOut;
    uint32_t ulType; // source type id
    bool boSourceNull;
};

_ctrlEcsColumns _ctrlEcs(vrktask* ptaskEcs)
{
    vrkatom* patomCol = vrktaskOwnAtom(ptaskEcs, TOKEN_COL);
    // The literal is always true inside the condition, so only the pointer test decides. The same
    // form is used for the other required atoms.
    OASSERT("COL_KW Missing" && patomCol != NULL);
    vrkatom* patomSource = vrktaskOwnAtom(ptaskEcs, TOKEN_SOURCECOL);
    OASSERT("SOURCECOL_PM Missing" && patomSource != NULL);
    VRKCOL* pcolSource = patomSource->value.pcol;
    // Only the low byte is the type id; the bits above it carry marks such as the fetched one and
    // must not reach the switches on ulType.
    return {pcolSource, patomCol->value.pcol, pcolSource->ulType & 0xFF,
            (pcolSource->ulType & VRKUCORE_IN_NULLABLE) != 0};
}

// The CCSID option's value of one role: 0 SBCS, 1 mixed, 2 DBCS.
uint16_t _ctrlCcsid(vrktask* ptaskEcs, int iRole)
{
    // iRole indexes the array unchecked, so it must stay within 0 to 2. The checks here pass 1,
    // and DSNTIAUL passes 2 for graphic columns.
    vrkatom* patom = vrktaskInheritedAtom(ptaskEcs, TOKEN_CCSID);
    OASSERT("CCSID Missing" && patom != NULL);
    return patom->value.aus[iRole];
}

// The format letter of the DATE, TIME or TIMESTAMP option.
uint32_t _ctrlLetter(vrktask* ptaskEcs, int iSlot)
{
    vrkatom* patom = vrktaskInheritedAtom(ptaskEcs, iSlot);
    if (iSlot == TOKEN_DATE)
        OASSERT("DATE_KW Missing" && patom != NULL);
    else if (iSlot == TOKEN_TIME)
        OASSERT("TIME_KW Missing" && patom != NULL);
    else
        OASSERT("TIMESTAMP_KW Missing" && patom != NULL);
    return static_cast<uint32_t>(patom->value.ai[1]);
}

// The low byte of a date or time output code, its letter in SubType.
uint32_t _ctrlDateTimeCode(vrktask* ptaskEcs, const _ctrlEcsColumns& e)
{
    uint32_t ulLetter;
    uint32_t ulCode;
    // The offsets give one letter a different code in each type: a letter value of 200 yields 184
    // for a date, 200 for a time and 205 for a timestamp. The default branch stands for TIMESTAMP,
    // so call this only for the three date and time types.
    switch (e.ulType) {
    case OSYSIBM_DATE:
        ulLetter = _ctrlLetter(ptaskEcs, TOKEN_DATE);
        ulCode = ulLetter - 16;
        break;
    case OSYSIBM_TIME:
        ulLetter = _ctrlLetter(ptaskEcs, TOKEN_TIME);
        ulCode = ulLetter;
        break;
    default:
        ulLetter = _ctrlLetter(ptaskEcs, TOKEN_TIMESTAMP);
        ulCode = ulLetter + 5;
        break;
    }
    e.pcolOut->ulSubType = ulLetter;
    return ulCode;
}

bool _ctrlIsOn(vrktask* ptaskEcs, int iSlot)
{
    // Only the value 1 counts as on; 0 is the fallback passed for an option that is not given.
    return vrktaskInheritedInt(ptaskEcs, iSlot, 0) == 1;
}

// ASC and DSNTIAUL: whether the output field carries a null indicator.
void _ctrlNullDecision(vrktask* ptaskEcs, const _ctrlEcsColumns& e)
{
    // COL_NULL in the output flags holds the decision. A NULL atom with both strings null clears
    // it at once and NULLID is not consulted. Otherwise NULLID YES sets it even for a source that
    // is not nullable, NO clears it, and a missing or different value leaves the flag as it was.
    VRKCOL* pcolOut = e.pcolOut;
    vrkatom* patomNull = vrktaskFindAtom(ptaskEcs, vrktaskTokenName(TOKEN_NULL));
    if (patomNull != nullptr && patomNull->value.apchar[0] == nullptr && patomNull->value.apchar[1] == nullptr) {
        omsgsDebug("Detected NULL OFF for %i. -> NO NULL IND\n", pcolOut->iNumero);
        pcolOut->usFlags &= static_cast<uint16_t>(~COL_NULL);
        return;
    }
    if (patomNull != nullptr)
        omsgsDebug("Detected NULL pchar1 pchar2  for %i. -> NULL IND\n", pcolOut->iNumero);
    else
        omsgsDebug("Detected NO NULL OFF/pchar1 pchar2  for %i. -> NULL IND\n", pcolOut->iNumero);
    vrkatom* patomNullId = vrktaskInheritedAtom(ptaskEcs, TOKEN_NULLID);
    if (patomNullId == nullptr)
        return;
    if (patomNullId->value.i == EBCDIC_YES) {
        omsgsDebug("Detected NULLID YES for %i. -> ALL NULL IND\n", pcolOut->iNumero);
        pcolOut->usFlags |= COL_NULL;
    } else if (patomNullId->value.i == EBCDIC_NO) {
        omsgsDebug("Detected NULLID NO for %i. -> NO NULL IND\n", pcolOut->iNumero);
        pcolOut->usFlags &= static_cast<uint16_t>(~COL_NULL);
    }
}

// The indicator bit follows the decision, not the source's nullability.
void _ctrlAlignIndicator(const _ctrlEcsColumns& e)
{
    // Call this after the output's ulType is assigned, because that assignment replaces the whole
    // word and would lose the bit set here.
    if (e.pcolOut->usFlags & COL_NULL)
        e.pcolOut->ulType |= VRKUCORE_OUT_INDICATOR;
    else
        e.pcolOut->ulType &= ~uint32_t{VRKUCORE_OUT_INDICATOR};
}

void _ctrlMarkFetched(const _ctrlEcsColumns& e, int boNative)
{
    // The mark goes on the source column, not the output. The checks that copy the source type
    // mask it with 0x0FFF, and 0xD000 & 0x0FFF is 0, so a column already marked still gives the
    // same output code.
    if (!boNative)
        e.pcolSource->ulType |= VRKUCORE_IN_FETCHED;
}

uint32_t _ctrlLobBits(vrktask* ptaskEcs)
{
    // Zero means that the LOB stays inline, and callers test for it. LLS counts only when LOBFILE
    // is present.
    if (vrktaskInheritedAtom(ptaskEcs, TOKEN_LOBFILE) == nullptr)
        return 0;
    return VRKUCORE_OUT_PACKED | (_ctrlIsOn(ptaskEcs, TOKEN_LLS) ? VRKUCORE_OUT_LLS : 0);
}

} // namespace

void _vrkcontrolUdbCheckEcsDelimited(vrkcontrol*, vrktask* ptaskEcs, int, int boNative)
{
    _ctrlEcsColumns e = _ctrlEcs(ptaskEcs);
    // The LLS bit serves two purposes in this format: on text and inline LOBs it asks for doubled
    // delimiters, on LOBs written to files it means LLS. That is why ulDD is added to a LOB only
    // when ulLob is 0.
    uint32_t ulDD = _ctrlIsOn(ptaskEcs, TOKEN_DOUBLE_DELIM) ? VRKUCORE_OUT_LLS : 0;
    OMSGS_TRACE("Cols: %p, %p - Type ECS = 0x%x (%d) - Type base ECS = 0x%x\n", static_cast<void*>(e.pcolSource),
                static_cast<void*>(e.pcolOut), e.pcolSource->ulType, e.pcolSource->ulType, e.pcolSource->ulType);
    OMSGS_TRACE("Before check: CCSID in = %d, CCSID out = %d\n", e.pcolSource->usCcsid, e.pcolOut->usCcsid);
    uint32_t ulCode = VRKUCORE_OUT_DELIMITED;
    switch (e.ulType) {
    case OSYSIBM_SMALLINT:
    case OSYSIBM_INTEGER:
    case OSYSIBM_DECIMAL:
    case OSYSIBM_DOUBLE:
    case OSYSIBM_FLOAT:
    case OSYSIBM_BIGINT: ulCode += e.ulType; break;
    case OSYSIBM_CHAR:
    case OSYSIBM_VARCHAR:
    case OSYSIBM_LONGVARCHAR:
        ulCode += e.ulType | ulDD;
        // A source with code page 0 gets 0 on output as well, and _vrkcontrolUdbCheckEcsCommonPost
        // then leaves its class flags alone.
        e.pcolOut->usCcsid = e.pcolSource->usCcsid != 0 ? _ctrlCcsid(ptaskEcs, 1) : 0;
        break;
    case OSYSIBM_DATE:
    case OSYSIBM_TIME:
    case OSYSIBM_TIMESTAMP:
        ulCode += _ctrlDateTimeCode(ptaskEcs, e);
        e.pcolOut->usCcsid = _ctrlCcsid(ptaskEcs, 1);
        OASSERT(e.pcolOut->usCcsid != 0);
        break;
    case OSYSIBM_GRAPHIC:
    case OSYSIBM_VARGRAPHIC:
    case OSYSIBM_LONGVARGRAPHIC:
        ulCode += e.ulType | ulDD;
        e.pcolOut->usCcsid = _ctrlCcsid(ptaskEcs, 1);
        break;
    case OSYSIBM_BLOB:
    case OSYSIBM_CLOB:
    case OSYSIBM_DBCLOB: {
        uint32_t ulLob = _ctrlLobBits(ptaskEcs);
        // Moves the LOB ids to the range starting at VRKUCORE_T_BLOB and keeps their distances: an
        // id one above OSYSIBM_BLOB becomes VRKUCORE_T_BLOB + 1.
        ulCode += e.ulType - OSYSIBM_BLOB + VRKUCORE_T_BLOB;
        ulCode |= ulLob;
        // Inline, a BLOB's bytes are delimited as text is: a byte equal to the
        // delimiter is doubled too, or no reader splits the record.
        if (ulLob == 0)
            ulCode |= ulDD;
        // A BLOB has no text to convert, so its output code page stays as it was.
        if (e.ulType != OSYSIBM_BLOB)
            e.pcolOut->usCcsid = _ctrlCcsid(ptaskEcs, 1);
        break;
    }
    default: break;
    }
    e.pcolOut->ulType = ulCode;
    OMSGS_TRACE("After check: CCSID in = %d, CCSID out = %d\n", e.pcolSource->usCcsid, e.pcolOut->usCcsid);
    _ctrlMarkFetched(e, boNative);
}

void _vrkcontrolUdbCheckEcsAsc(vrkcontrol*, vrktask* ptaskEcs, int, int boNative)
{
    _ctrlEcsColumns e = _ctrlEcs(ptaskEcs);
    // Must come before _ctrlAlignIndicator, which reads the COL_NULL flag decided here.
    _ctrlNullDecision(ptaskEcs, e);
    uint32_t ulBin = _ctrlIsOn(ptaskEcs, TOKEN_BINARYNUMERICS) ? VRKUCORE_OUT_VARIANT : 0;
    uint32_t ulPacked = _ctrlIsOn(ptaskEcs, TOKEN_PACKEDDECIMAL) ? VRKUCORE_OUT_PACKED : 0;
    uint32_t ulBase = VRKUCORE_OUT_ASC + (e.pcolSource->ulType & 0x0FFF);
    uint32_t ulCode = ulBase;
    VRKCOL* pcolOut = e.pcolOut;
    switch (e.ulType) {
    case OSYSIBM_SMALLINT:
        ulCode |= ulBin;
        // Widths are those of the longest text form, set whether or not the binary bit is on:
        // -32768 takes 6 characters, -2147483648 takes 11 and -9223372036854775808 takes 20.
        pcolOut->iLength = 6;
        break;
    case OSYSIBM_INTEGER:
        ulCode |= ulBin;
        pcolOut->iLength = 11;
        break;
    case OSYSIBM_DECIMAL:
        ulCode |= ulPacked;
        // The length is the second-lowest byte of ulSubType: 0x0F02 gives 15.
        pcolOut->iLength = static_cast<int32_t>((e.pcolSource->ulSubType >> 8) & 0xFF);
        break;
    case OSYSIBM_DOUBLE:
    case OSYSIBM_FLOAT:
        ulCode |= ulBin;
        pcolOut->iLength = 24;
        break;
    case OSYSIBM_BIGINT:
        ulCode |= ulBin;
        pcolOut->iLength = 20;
        break;
    case OSYSIBM_CHAR:
    case OSYSIBM_VARCHAR:
    case OSYSIBM_LONGVARCHAR: pcolOut->usCcsid = e.pcolSource->usCcsid != 0 ? _ctrlCcsid(ptaskEcs, 1) : 0; break;
    case OSYSIBM_DATE:
    case OSYSIBM_TIME:
    case OSYSIBM_TIMESTAMP:
        // Starts again from the format base, since the letter code replaces the type id instead of
        // being added to it. The indicator term is provisional: _ctrlAlignIndicator sets or clears
        // that bit afterwards.
        ulCode = VRKUCORE_OUT_ASC + _ctrlDateTimeCode(ptaskEcs, e) + (e.boSourceNull ? VRKUCORE_OUT_INDICATOR : 0);
        pcolOut->usCcsid = _ctrlCcsid(ptaskEcs, 1);
        OASSERT(pcolOut->usCcsid != 0);
        break;
    case OSYSIBM_GRAPHIC:
    case OSYSIBM_VARGRAPHIC:
    case OSYSIBM_LONGVARGRAPHIC: pcolOut->usCcsid = _ctrlCcsid(ptaskEcs, 1); break;
    case OSYSIBM_BLOB:
    case OSYSIBM_CLOB:
    case OSYSIBM_DBCLOB: {
        uint32_t ulLob = _ctrlLobBits(ptaskEcs);
        ulCode |= ulLob;
        int32_t iMax = e.ulType == OSYSIBM_DBCLOB ? CTRL_ASC_DBCLOB_MAX : CTRL_ASC_LOB_MAX;
        // With LOB files the field holds a file name, hence a fixed width. Inline, the cap only
        // shortens: a CLOB of 1000000 becomes 32700, one of 500 stays 500.
        pcolOut->iLength = ulLob != 0 ? CTRL_ASC_LOB_FILE_NAME : std::min(pcolOut->iLength, iMax);
        pcolOut->usCcsid = _ctrlCcsid(ptaskEcs, 1);
        break;
    }
    default: ulCode = VRKUCORE_OUT_ASC; break;
    }
    pcolOut->ulType = ulCode;
    _ctrlAlignIndicator(e);
    _ctrlMarkFetched(e, boNative);
    omsgsDebug("TYPES : entree = %d sortie = %d\n", e.pcolSource->ulType, pcolOut->ulType);
}

void _vrkcontrolUdbCheckEcsIxf(vrkcontrol*, vrktask* ptaskEcs, int boLast, int boNative)
{
    _ctrlEcsColumns e = _ctrlEcs(ptaskEcs);
    // A type outside this range leaves the output code untouched, yet the source is still marked
    // below.
    if (e.ulType >= OSYSIBM_SMALLINT && e.ulType <= OSYSIBM_DBCLOB) {
        uint32_t ulCode = VRKUCORE_OUT_IXF + (e.pcolSource->ulType & 0x0FFF);
        int32_t iTrunc = vrktaskInheritedInt(ptaskEcs, TOKEN_IXFTRUNC, 20);
        // The last column takes the variant whatever its length. Otherwise the length in bytes
        // must exceed the limit: with 20, a VARCHAR of 21 qualifies and one of 20 does not, while
        // a VARGRAPHIC of 11 counts as 22 and qualifies.
        if (e.ulType == OSYSIBM_VARCHAR && (boLast || e.pcolOut->iLength > iTrunc))
            ulCode |= VRKUCORE_OUT_VARIANT;
        else if (e.ulType == OSYSIBM_VARGRAPHIC && (boLast || 2 * e.pcolOut->iLength > iTrunc))
            ulCode |= VRKUCORE_OUT_VARIANT;
        else if (e.ulType >= OSYSIBM_BLOB)
            ulCode |= _ctrlLobBits(ptaskEcs);
        e.pcolOut->ulType = ulCode;
    }
    _ctrlMarkFetched(e, boNative);
}

// The only check that can fail. A LOB column returns an error before the output code is stored or
// the source marked, though the null decision has already been applied to the output flags.
uint32_t _vrkcontrolUdbCheckEcsDsntiaul(vrkcontrol*, vrktask* ptaskEcs, int boNative)
{
    _ctrlEcsColumns e = _ctrlEcs(ptaskEcs);
    _ctrlNullDecision(ptaskEcs, e);
    VRKCOL* pcolOut = e.pcolOut;
    uint32_t ulCode = VRKUCORE_OUT_TIA + (e.pcolSource->ulType & 0x0FFF);
    switch (e.ulType) {
    case OSYSIBM_CHAR:
    case OSYSIBM_VARCHAR:
    case OSYSIBM_LONGVARCHAR: pcolOut->usCcsid = e.pcolSource->usCcsid != 0 ? _ctrlCcsid(ptaskEcs, 1) : 0; break;
    case OSYSIBM_DATE:
    case OSYSIBM_TIME:
    case OSYSIBM_TIMESTAMP:
        // The returned code is dropped on purpose of the layout: the output keeps the source's
        // type id, and only the letter stored in ulSubType is needed.
        _ctrlDateTimeCode(ptaskEcs, e);
        pcolOut->usCcsid = _ctrlCcsid(ptaskEcs, 1);
        OASSERT(pcolOut->usCcsid != 0);
        break;
    case OSYSIBM_GRAPHIC:
    case OSYSIBM_VARGRAPHIC:
    case OSYSIBM_LONGVARGRAPHIC: pcolOut->usCcsid = _ctrlCcsid(ptaskEcs, 2); break;
    case OSYSIBM_BLOB:
    case OSYSIBM_CLOB:
    case OSYSIBM_DBCLOB: {
        std::string strName = ctrlText(pcolOut->pcharName);
        return orcFail(VRKCONTROL_RC_MISSING, vrku445e, strName.c_str(), "DSNTIAUL");
    }
    default: break;
    }
    pcolOut->ulType = ulCode;
    _ctrlAlignIndicator(e);
    _ctrlMarkFetched(e, boNative);
    return 0;
}

void _vrkcontrolUdbCheckEcsCommonPre(vrkcontrol*, vrktask* ptaskEcs)
{
    // Changes the source column itself, so the format check that follows sees the replaced code
    // page. Only the value 0xFFFF is replaced; a constant with another code page keeps it, as does
    // any column while gpcnvft is null.
    VRKCOL* pcolSource = _ctrlEcs(ptaskEcs).pcolSource;
    uint32_t ulType = pcolSource->ulType & 0xFF;
    // A character constant of the select list takes the database's code page.
    if ((ulType == OSYSIBM_CHAR || ulType == OSYSIBM_VARCHAR || ulType == OSYSIBM_LONGVARCHAR) &&
        (pcolSource->usFlags & COL_CSTE) && pcolSource->usCcsid == 0xFFFF && gpcnvft != nullptr)
        pcolSource->usCcsid = gpcnvft->ccsidDbMixed;
}

void _vrkcontrolUdbCheckEcsCommonPost(vrkcontrol*, vrktask* ptaskEcs)
{
    VRKCOL* pcol = _ctrlEcs(ptaskEcs).pcolOut;
    // Only the class bits are replaced, so flags outside COL_CLASS_MASK survive. Code page 0 keeps
    // the class already there.
    if (pcol->usCcsid != 0)
        pcol->usFlags = static_cast<uint16_t>((pcol->usFlags & ~COL_CLASS_MASK) |
                                              (ocharGetFlagCcsid(pcol->usCcsid) & COL_CLASS_MASK));
}

uint32_t vrkcontrolUdbEcs(vrkcontrol* pcontrol, vrktask* ptaskEcs, int32_t iFormat, int boLast, int boFirst,
                          int boNative)
{
    _vrkcontrolUdbCheckEcsCommonPre(pcontrol, ptaskEcs);
    VRKCOL* pcolSource = _ctrlEcs(ptaskEcs).pcolSource;
    // Has to precede the switch, because each check copies this bit through _ctrlEcs. It is only
    // ever set here, never cleared.
    if (pcolSource->usFlags & COL_NULL)
        pcolSource->ulType |= VRKUCORE_IN_NULLABLE;
    OMSGS_TRACE("Controle des ECS ...\n");
    uint32_t ulRc = 0;
    switch (iFormat) {
    case FORMAT_DELIMITED:
    case FORMAT_DEL:
        _vrkcontrolUdbCheckEcsDelimited(pcontrol, ptaskEcs, boFirst, boNative);
        OMSGS_TRACE("Verif ECS delimited OK\n");
        break;
    case FORMAT_DSNTIAUL:
        ulRc = _vrkcontrolUdbCheckEcsDsntiaul(pcontrol, ptaskEcs, boNative);
        OMSGS_TRACE("Verif ECS dsntiaul OK\n");
        break;
    case FORMAT_IXF:
        _vrkcontrolUdbCheckEcsIxf(pcontrol, ptaskEcs, boLast, boNative);
        OMSGS_TRACE("Verif ECS ixf OK\n");
        break;
    case FORMAT_ASC:
        _vrkcontrolUdbCheckEcsAsc(pcontrol, ptaskEcs, boFirst, boNative);
        OMSGS_TRACE("Verif ECS asc OK\n");
        break;
    default: OASSERT("Unknown Format" && false); break;
    }
    // After a failed check the output column is incomplete, so its class flags are not derived and
    // the error code goes back to the caller.
    if (ulRc == 0)
        _vrkcontrolUdbCheckEcsCommonPost(pcontrol, ptaskEcs);
    return ulRc;
}
