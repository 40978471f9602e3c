// The helpers of tasks and atoms that the control step's sources share, and
// the printing of held-back messages and of a SELECT's text in its frame.
// They call nothing of the step itself, so every source may use them.
#include "vrkctrl_int.h"

#include "obf.h"
#include "ochaine.h"
#include "ochar.h"
#include "ochar_sql.h"
#include "ocnvft.h"
#include "omsgs.h"
#include "vrk3config.h"
#include "vrkatom.h"
#include "vrkcol.h"
#include "vrkparm.h"
#include "vrktask.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

// Gives the control sources null-tolerant lookups among a task's direct sub-tasks, ways to put
// atoms into a task, and conversions from ochar strings to std::string and to quoted or file-name
// forms. The atom helpers all end in ctrlAdd, which settles who owns an atom when adding fails, so
// callers can nest creation inside the call and test one bool. The two printing functions at the
// end work on the message stacks stored in tasks and on SELECT text cut into fixed-width lines.
OMSGS_MODULE("$CTRL", "$CTRLD");

namespace {

// Width of a framed line of a SELECT text.
constexpr int CTRL_FRAME_WIDTH = 67;

} // namespace

// A task's kind is its pname: the catalog code turns one kind into another just by assigning a
// different token name, and this test then follows.
bool ctrlIsNamed(const vrktask* ptask, int iSlot)
{
    return ptask != nullptr && ptask->pname == vrktaskTokenName(iSlot);
}

// Looks at direct children only and gives the first match in chain order, or null when the task,
// its chain or the match is absent.
vrktask* ctrlFindSubTask(vrktask* ptask, int iSlot)
{
    ochaine* pchaine = ptask != nullptr ? vrktaskGetSubTasks(ptask) : nullptr;
    for (vrktask* psub = pchaine != nullptr ? static_cast<vrktask*>(pchaine->pitemTop) : nullptr; psub != nullptr;
         psub = psub->next)
        if (ctrlIsNamed(psub, iSlot))
            return psub;
    return nullptr;
}

// Takes ownership of patom whatever the outcome: a failed add destroys it, so a caller must not
// touch or free the atom after false.
bool ctrlAdd(vrktask* ptask, vrkatom* patom)
{
    if (patom == nullptr)
        return false;
    if (vrktaskAddAtom(ptask, patom) != 0) {
        vrkatomDestroy(patom);
        return false;
    }
    return true;
}

bool ctrlReplace(vrktask* ptask, vrkatom* patom)
{
    // Checked before the removal, so an atom that could not be created leaves the task's present
    // one in place. If the add fails later, the task holds neither.
    if (patom == nullptr)
        return false;
    vrkatomDestroy(vrktaskRemoveAtom(ptask, patom->pname));
    return ctrlAdd(ptask, patom);
}

bool ctrlAddInteger(vrktask* ptask, int iSlot, int32_t iValue)
{
    return ctrlAdd(ptask, vrkatomCreateInteger(vrktaskTokenName(iSlot), iValue, nullptr, nullptr));
}

bool ctrlAddText(vrktask* ptask, int iSlot, const std::string& str, uint16_t usCcsid)
{
    ochar* pchar = ocharCreateFromFixed(str.data(), static_cast<int>(str.size()), usCcsid);
    if (pchar == nullptr)
        return false;
    vrkatom* patom = vrkatomCreateChar(vrktaskTokenName(iSlot), pchar, nullptr, nullptr);
    if (patom == nullptr) {
        // Until an atom exists the string still belongs to this function; afterwards ctrlAdd
        // disposes of the atom on failure.
        ocharDestroy(pchar);
        return false;
    }
    return ctrlAdd(ptask, patom);
}

namespace {
void* _ctrlColCloneItem(ochaine*, void* pcol)
{
    return vrkcolClone(static_cast<const VRKCOL*>(pcol));
}
} // namespace

ochaine* ctrlColumnChain()
{
    ochaine* pchaine = ochaineCreate(0, _ctrlColCloneItem, vrkcolDestroyChaineItem);
    if (pchaine != nullptr)
        pchaine->procPrintItem = vrkcolChainePrintServices;
    return pchaine;
}

void ctrlFreeBf(obf* pbf)
{
    if (pbf != nullptr)
        obfDestroy(pbf);
}

std::string ctrlText(const ochar* pchar)
{
    if (pchar == nullptr || pchar->iSizeUsed <= 0)
        return {};
    // The length comes from iSizeUsed, not from a terminating zero, so zero bytes inside the text
    // are kept.
    return std::string(ocharGetBuffer(pchar), static_cast<size_t>(pchar->iSizeUsed));
}

std::string ctrlAtomText(const vrkatom* patom)
{
    // The type is tested before value.pchar is read, because value holds other kinds of data for
    // other atom types.
    if (patom == nullptr || patom->ulAtomType != AT_OCHAR)
        return {};
    return ctrlText(patom->value.pchar);
}

bool ctrlSameName(const ochar* pcharA, const ochar* pcharB)
{
    if (pcharA == nullptr || pcharB == nullptr)
        return pcharA == pcharB;
    return ocharCompare(pcharA, pcharB, ' ') == 0;
}

// Doubles each delimiter inside the name: with a double quote as delimiter, A"B becomes "A""B".
std::string ctrlDelimited(const std::string& strName, char cDelimiter)
{
    std::string str(1, cDelimiter);
    for (char c : strName) {
        if (c == cDelimiter)
            str += cDelimiter;
        str += c;
    }
    str += cDelimiter;
    return str;
}

std::string ctrlFileNamePiece(const std::string& strName)
{
    std::string str = strName;
    for (char& c : str) {
        // std::isalnum is undefined for negative values, which a plain char above 0x7F can have.
        auto uc = static_cast<unsigned char>(c);
        // Letters, digits, '_', '-' and the bytes of national characters stay;
        // a separator, a dot (no ".." can form) or a quote cannot reach the name.
        if (!(std::isalnum(uc) || c == '_' || c == '-' || uc >= 0x80))
            c = '_';
    }
    return str;
}

uint32_t ctrlNotAvailable(const char* pzcWhat)
{
    char acText[200];
    int iLen = std::snprintf(acText, sizeof acText, "db2zal: %s is not available in this build\n", pzcWhat);
    // snprintf returns the length it wanted, so a long pzcWhat is capped at the 199 characters
    // really stored.
    if (iLen > 0)
        omsgsPrint(acText, static_cast<uint32_t>(std::min<int>(iLen, sizeof acText - 1)));
    return VRKCONTROL_RC_NO_SERVICE;
}

// ---------------------------------------------------------------------------
// Held-back messages.

void vrkcontrolRazMsgs(vrkcontrol*, vrktask* ptask)
{
    if (ptask == nullptr)
        return;
    omsgsRestaureDefered(ptask->pstackDefered);
    omsgsRestaureDefered(nullptr);
    // Cleared so that a second call does not hand the same stack over again.
    ptask->pstackDefered = nullptr;
    ochaine* pchaine = vrktaskGetSubTasks(ptask);
    for (vrktask* psub = pchaine != nullptr ? static_cast<vrktask*>(pchaine->pitemTop) : nullptr; psub != nullptr;
         psub = psub->next)
        if (ctrlIsNamed(psub, TOKEN_SELECT)) {
            omsgsRestaureDefered(psub->pstackDefered);
            omsgsRestaureDefered(nullptr);
            psub->pstackDefered = nullptr;
        }
}

void vrkcontrolPrintFormatedMsgs(const ochar* pcharText)
{
    if (pcharText == nullptr)
        return;
    ochar* pcharOut = ocharCreate(pcharText->iSizeUsed + 1, pcharText->usCCSID);
    if (pcharOut == nullptr)
        return;
    auto cString = *static_cast<const char*>(parmGet(PARM_OPTDB2_STRDELIM));
    auto cIdent = *static_cast<const char*>(parmGet(PARM_OPTDB2_IDDELIM));
    auto cDecimal = *static_cast<const char*>(parmGet(PARM_OPTDB2_DECIMSEP));
    uint16_t usSbcs = gpcnvft != nullptr ? gpcnvft->ccsidExternSbcs : gconfig.gccsidSBCS;
    uint16_t usMixed = gpcnvft != nullptr ? gpcnvft->ccsidExternMixed : gconfig.gccsidMixed;
    uint16_t usDbcs = gpcnvft != nullptr ? gpcnvft->ccsidExternDbcs : gconfig.gccsidDBCS;
    uint32_t ulFlag = gpcnvft != nullptr ? (gpcnvft->ucFlag & 0x80u) : 0;
    // Only a zero return prints anything; on failure the output buffer is just released.
    if (ocharFormatSysin(pcharText, pcharOut, static_cast<unsigned char>(cString), static_cast<unsigned char>(cIdent),
                         static_cast<unsigned char>(cDecimal), usSbcs, usMixed, usDbcs, ulFlag) == 0) {
        const char* pc = ocharGetBuffer(pcharOut);
        for (int iAt = 0; iAt < pcharOut->iSizeUsed; iAt += CTRL_FRAME_WIDTH) {
            // The last line takes what is left: 150 bytes give lines of 67, 67 and 16, the last
            // padded with blanks to 67.
            int iLen = std::min(CTRL_FRAME_WIDTH, pcharOut->iSizeUsed - iAt);
            char acLine[CTRL_FRAME_WIDTH + 16];
            // The precision iLen bounds the read, so the text needs no terminating zero. A full
            // line is 11 + 67 + 3 = 81 characters, which fits the 83-byte buffer with its
            // terminator.
            int iOut = std::snprintf(acLine, sizeof acLine, "         - %-*.*s -\n", CTRL_FRAME_WIDTH, iLen, pc + iAt);
            if (iOut > 0)
                omsgsPrint(acLine, static_cast<uint32_t>(std::min<int>(iOut, sizeof acLine - 1)));
        }
    }
    ocharDestroy(pcharOut);
}
