// Code-page scheme of a SELECT: the three CCSIDs (SBCS, mixed, DBCS) that its
// character data is written in. The CCSID option gives them where it can;
// the scheme (ASIS, ASCII, EBCDIC, UNICODE, LOCALE) fills the rest from the
// code-page service's triples.
#include "vrkctrl_int.h"

#include "oassert.h"
#include "ochar.h"
#include "ocnvft.h"
#include "ofail.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "vrk3udb.h"
#include "vrkatom.h"
#include "vrktask.h"

OMSGS_MODULE("$CTRL", "$CTRLD");

namespace {

struct _ctrlTriple
{
    uint16_t usSbcs, usMixed, usDbcs;
};

// The scheme's triple. A value that no keyword gives stands for LOCALE, the
// code pages of the user's own locale.
_ctrlTriple _ctrlSchemeTriple(int32_t iScheme)
{
    const ocnvft* p = gpcnvft;
    if (p == nullptr)
        return {0, 0, 0};
    switch (iScheme) {
    case EBCDIC_AS: return {p->ccsidDbSbcs, p->ccsidDbMixed, p->ccsidDbDbcs};
    case EBCDIC_ASC: return {p->ccsidAsciiSbcs, p->ccsidAsciiMixed, p->ccsidAsciiDbcs};
    case EBCDIC_EBC: return {p->ccsidEbcdicSbcs, p->ccsidEbcdicMixed, p->ccsidEbcdicDbcs};
    case EBCDIC_UNI: return {p->ccsidUnicodeSbcs, p->ccsidUnicodeMixed, p->ccsidUnicodeDbcs};
    default: return {p->ccsidExternSbcs, p->ccsidExternMixed, p->ccsidExternDbcs};
    }
}

} // namespace

uint32_t vrkcontrolCcsidScheme(vrkcontrol*, vrktask* ptaskSelect, int32_t iFormat)
{
    vrkatom* patomScheme = vrktaskInheritedAtom(ptaskSelect, TOKEN_SCHEME);
    OASSERT("SCHEME_PM Missing" && patomScheme != NULL);
    OMSGS_TRACE("Scheme value = 0x%x\n", static_cast<unsigned>(patomScheme->value.i));
    _ctrlTriple t = _ctrlSchemeTriple(patomScheme->value.i);
    if (t.usMixed == 0)
        t.usMixed = t.usSbcs;
    if (t.usDbcs == 0)
        t.usDbcs = OCNVFT_CCSID_UTF16;
    OMSGS_TRACE("CCSID values from scheme = %d, %d, %d\n", t.usSbcs, t.usMixed, t.usDbcs);

    vrkatom* patomCcsid = vrktaskInheritedAtom(ptaskSelect, TOKEN_CCSID);
    if (patomCcsid != nullptr) {
        // Completed where it stands: the SELECTs that inherit it find it whole.
        uint16_t* paus = patomCcsid->value.aus;
        if (paus[0] == 0)
            paus[0] = t.usSbcs;
        if (paus[1] == 0)
            paus[1] = t.usMixed;
        if (paus[2] == 0)
            paus[2] = t.usDbcs;
        t = {paus[0], paus[1], paus[2]};
    } else {
        if (!ctrlAdd(ptaskSelect, vrkatomCreateTripleShort(vrktaskTokenName(TOKEN_CCSID), t.usSbcs, t.usMixed, t.usDbcs,
                                                           nullptr, nullptr)))
            return orcNoMemory(VRKCONTROL_RC_MEMORY, "CHOOSING THE CODE PAGES OF A SELECT");
        if (iFormat == FORMAT_DSNTIAUL)
            omsgsFMTEDO(vrku437i, t.usSbcs, t.usMixed, t.usDbcs);
    }
    OMSGS_TRACE("CCSID values = %d, %d, %d\n", t.usSbcs, t.usMixed, t.usDbcs);

    uint32_t ulRc = 0;
    ulRc = orcHigher(ulRc, static_cast<uint32_t>(ocharRegisterCcsid(t.usSbcs, OCHAR_F_SBCS)));
    ulRc = orcHigher(ulRc, static_cast<uint32_t>(ocharRegisterCcsid(t.usMixed, OCHAR_F_VBCS)));
    ulRc = orcHigher(ulRc, static_cast<uint32_t>(ocharRegisterCcsid(t.usDbcs, OCHAR_F_DBCS)));
    return ulRc;
}
