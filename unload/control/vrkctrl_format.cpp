// The format step of one SELECT: its output format and code-page scheme, the
// format's defaults, and one output-column sub-task (ECSTASK) per select item
// carrying the input column (SOURCECOL), the output column with its output
// type code (COL) and, at the end, its conversion descriptor (COREDATA).
#include "vrkctrl_int.h"

#include "oassert.h"
#include "ofail.h"
#include "ochaine.h"
#include "ochar.h"
#include "ocnvft.h"
#include "omsgs.h"
#include "osysibm.h"
#include "vrk3stats.h"
#include "vrk3udb.h"
#include "vrkatom.h"
#include "vrkcol.h"
#include "vrkucixf.h"
#include "vrktask.h"

// Works on the atoms of one SELECT task, where each step reads what earlier ones left.
// _vrkcontrolFormatZalSelect drives it: the format is settled first, then the CCSIDs, then the
// defaults that need both, then the load flags that need the defaults. Only then is the select
// list walked to build the sub-tasks, which are sorted by column number and scanned for long
// columns before their descriptors are created. Up to the sort, codes are merged by severity and
// level 8 or more ends the SELECT, while lower levels let it go on.
OMSGS_MODULE("$CTRL", "$CTRLD");

namespace {

// Bits that can be combined in the LONGCOL option: a SELECT with a LONG VARCHAR and a CLOB gets
// 0x3.
constexpr int32_t CTRL_LONGCOL_LOB = 0x1;
constexpr int32_t CTRL_LONGCOL_LONG = 0x2;

// The column still belongs to whoever holds it, so callers must not destroy it. The slot must
// already be filled on the sub-task itself.
VRKCOL* _ctrlEcsCol(vrktask* ptaskEcs, int iSlot)
{
    vrkatom* patom = vrktaskOwnAtom(ptaskEcs, iSlot);
    if (iSlot == TOKEN_SOURCECOL)
        OASSERT("SOURCECOL_PM Missing" && patom != NULL);
    else
        OASSERT("COL_KW Missing" && patom != NULL);
    return patom->value.pcol;
}

} // namespace

// The sort passes addresses of array elements, and the elements are task pointers, hence the
// double indirection. Every sub-task must already hold its COL atom.
int vrkcontrolSortEcs(const void* ppvFirst, const void* ppvSecond)
{
    auto* ptaskA = *static_cast<vrktask* const*>(ppvFirst);
    auto* ptaskB = *static_cast<vrktask* const*>(ppvSecond);
    vrkatom* patomA = vrktaskOwnAtom(ptaskA, TOKEN_COL);
    vrkatom* patomB = vrktaskOwnAtom(ptaskB, TOKEN_COL);
    OASSERT(patomA != NULL && patomB != NULL);
    int32_t iA = patomA->value.pcol->iNumero;
    int32_t iB = patomB->value.pcol->iNumero;
    // Compared rather than subtracted, so that no pair of numbers can overflow the result.
    return iA > iB ? 1 : (iA < iB ? -1 : 0);
}

// LOAD is written in every case, as 0 when no load file is asked for. With one, NULLPOS must be
// known by now; the DSNTIAUL and ASC defaults fill it in. Any position other than EBCDIC_AFT
// counts as before the data.
uint32_t _vrkcontrolSetLoadGen(vrkcontrol*, vrktask* ptaskSelect)
{
    int32_t iLoad = 0;
    if (vrktaskInheritedAtom(ptaskSelect, TOKEN_LOADFILE) != nullptr) {
        vrkatom* patomNullPos = vrktaskInheritedAtom(ptaskSelect, TOKEN_NULLPOS);
        OASSERT("NULLPOS_KW Missing" && patomNullPos != NULL);
        iLoad =
            static_cast<int32_t>(VRKRLOAD_F_REQUESTED | (patomNullPos->value.i == EBCDIC_AFT ? VRKRLOAD_F_NULL_AFTER
                                                                                             : VRKRLOAD_F_NULL_BEFORE));
    }
    if (!ctrlReplace(ptaskSelect, vrkatomCreateInteger(vrktaskTokenName(TOKEN_LOAD), iLoad, nullptr, nullptr)))
        return orcNoMemory(VRKCONTROL_RC_MEMORY, "PREPARING A LOAD FILE");
    return 0;
}

uint32_t vrkcontrolUdbDetectLongColums(vrkcontrol*, vrktask* ptaskSelect)
{
    ochaine* pchaineEcs = vrktaskGetSubTasks(ptaskSelect);
    OASSERT(pchaineEcs != NULL);
    int32_t iLong = 0;
    for (vrktask* ptaskEcs = static_cast<vrktask*>(pchaineEcs->pitemTop); ptaskEcs != nullptr;
         ptaskEcs = ptaskEcs->next) {
        // The source column is tested, not the output one, whose type code may differ after
        // conversion. Types outside these two groups add no bit, so a SELECT of plain columns
        // stores 0.
        switch (_ctrlEcsCol(ptaskEcs, TOKEN_SOURCECOL)->ulType & 0xFF) {
        case OSYSIBM_LONGVARCHAR:
        case OSYSIBM_LONGVARGRAPHIC: iLong |= CTRL_LONGCOL_LONG; break;
        case OSYSIBM_BLOB:
        case OSYSIBM_CLOB:
        case OSYSIBM_DBCLOB: iLong |= CTRL_LONGCOL_LOB; break;
        default: break;
        }
    }
    if (!ctrlReplace(ptaskSelect, vrkatomCreateInteger(vrktaskTokenName(TOKEN_LONGCOL), iLong, nullptr, nullptr)))
        return orcNoMemory(VRKCONTROL_RC_MEMORY, "PREPARING THE LONG COLUMNS OF A SELECT");
    return 0;
}

uint32_t _vrkcontrolFormatZalSelect(vrkcontrol* pcontrol, vrktask* ptaskSelect)
{
    // FORMAT, like every option, may come from the UNLOAD or GLOBAL; the
    // installation always gives one, which the SELECT then holds as its own.
    vrkatom* patomFormat = vrktaskInheritedAtom(ptaskSelect, TOKEN_FORMAT);
    int32_t iFormat = patomFormat != nullptr ? patomFormat->value.i : FORMAT_DEL;
    bool boOk = true;
    // Later steps can then find the format on the SELECT itself, wherever it was given.
    if (vrktaskOwnAtom(ptaskSelect, TOKEN_FORMAT) == nullptr) {
        if (patomFormat == nullptr)
            OMSGS_TRACE("No Format Specified: used DEL\n");
        boOk = ctrlAddInteger(ptaskSelect, TOKEN_FORMAT, iFormat);
    }
    // IXF overrides any scheme the user gave, whereas DSNTIAUL sets EBCDIC only when the lookup
    // finds none.
    if (iFormat == FORMAT_IXF) {
        boOk = boOk && ctrlReplace(ptaskSelect,
                                   vrkatomCreateInteger(vrktaskTokenName(TOKEN_SCHEME), EBCDIC_AS, nullptr, nullptr));
    } else if (iFormat == FORMAT_DSNTIAUL && vrktaskFindAtom(ptaskSelect, vrktaskTokenName(TOKEN_SCHEME)) == nullptr) {
        boOk = boOk && ctrlAddInteger(ptaskSelect, TOKEN_SCHEME, EBCDIC_EBC);
    }
    if (!boOk)
        return orcNoMemory(VRKCONTROL_RC_MEMORY, "CHOOSING THE CODE PAGES OF A SELECT");
    statsTimeTrace("Before CcsidScheme");
    // The descriptors below read the CCSIDs it sets: without them there is
    // nothing to describe.
    uint32_t ulRc = vrkcontrolCcsidScheme(pcontrol, ptaskSelect, iFormat);
    statsTimeTrace("After CcsidScheme");
    if (orcLevel(ulRc) >= 8)
        return ulRc;
    ulRc = orcHigher(ulRc, _vrkcontrolMergeLoadOption(pcontrol, ptaskSelect));
    statsTimeTrace("After MergeLoadOption (unload, select)\n");
    if (orcLevel(ulRc) >= 8)
        return ulRc;

    vrkatom* patomSelect = vrktaskOwnAtom(ptaskSelect, TOKEN_SELECT);
    OASSERT("SELECT_KW Missing" && patomSelect != NULL);
    OASSERT("SQL Missing" && vrktaskOwnAtom(ptaskSelect, TOKEN_SELECTSQL) != NULL);
    ochaine* pchaineSelect = patomSelect->value.pchaine;

    // Must follow the CCSID step, since the DSNTIAUL and ASC defaults convert their texts to the
    // output code page it settles.
    ulRc = orcHigher(ulRc, vrkcontrolUdbDetermineDefault(pcontrol, ptaskSelect, iFormat));
    statsTimeTrace("After DetermineDefault");
    ulRc = orcHigher(ulRc, _vrkcontrolSetLoadGen(pcontrol, ptaskSelect));
    if (orcLevel(ulRc) >= 8)
        return ulRc;

    int boNative = vrktaskIsNativeSelect(ptaskSelect);
    for (auto* pcol = static_cast<VRKCOL*>(pchaineSelect->pitemTop); pcol != nullptr && orcLevel(ulRc) < 8;
         pcol = pcol->next) {
        // Each output column gets its own sub-task with its copy and its source:
        // a column missing here would be a column missing from the file.
        vrktask* ptaskEcs = vrktaskCreateNamed(vrktaskTokenName(TOKEN_ECSTASK));
        // The output column is a copy because its description may change for the format while the
        // select item stays as checked.
        VRKCOL* pcolOut = ptaskEcs != nullptr ? vrkcolClone(pcol) : nullptr;
        vrkatom* patomCol = pcolOut != nullptr ? vrkatomCreate(vrktaskTokenName(TOKEN_COL), AT_VRKCOL, 0,
                                                               reinterpret_cast<uintptr_t>(pcolOut), nullptr, nullptr)
                                               : nullptr;
        // Reached when any of the three creations failed. No atom holds the copy yet, so it is
        // released here separately from the sub-task.
        if (patomCol == nullptr) {
            vrkcolDestroy(pcolOut);
            vrktaskDestroy(ptaskEcs);
            return orcHigher(ulRc, orcNoMemory(VRKCONTROL_RC_MEMORY, "PREPARING AN OUTPUT COLUMN"));
        }
        // COL owns its copy, but SOURCECOL only borrows the select item, which must therefore
        // outlive the sub-task. The sub-task is attached last, so the SELECT never holds one
        // lacking either atom.
        if (!ctrlAdd(ptaskEcs, patomCol) ||
            !ctrlAdd(ptaskEcs, vrkatomCreate(vrktaskTokenName(TOKEN_SOURCECOL), AT_VRKCOL, VRKATOM_F_NOT_OWNED,
                                             reinterpret_cast<uintptr_t>(pcol), nullptr, nullptr)) ||
            vrktaskAddSubTask(ptaskSelect, ptaskEcs) != 0) {
            vrktaskDestroy(ptaskEcs);
            return orcHigher(ulRc, orcNoMemory(VRKCONTROL_RC_MEMORY, "PREPARING AN OUTPUT COLUMN"));
        }
        // The two comparisons flag the last and the first column; in a SELECT of one column both
        // are true.
        ulRc = orcHigher(ulRc, vrkcontrolUdbEcs(pcontrol, ptaskEcs, iFormat, pcol == pchaineSelect->pitemBottom,
                                                pcol == pchaineSelect->pitemTop, boNative));
    }
    if (orcLevel(ulRc) >= 8)
        return ulRc;

    // From here any nonzero code from the sort or the long-column scan ends the step, not just
    // level 8 and above.
    if (uint32_t ulSort = vrktaskSortSubTask(ptaskSelect, vrkcontrolSortEcs); ulSort != 0)
        return ulSort;
    if (uint32_t ulLong = vrkcontrolUdbDetectLongColums(pcontrol, ptaskSelect); ulLong != 0)
        return ulLong;
    statsTimeTrace("After DetectLongColumns");
    // This code does not stop the step at once: it is held and merged with that of the descriptors
    // at the end.
    uint32_t ulEnd = vrkcontrolUdbInsertProEpilogue(pcontrol, ptaskSelect);
    statsTimeTrace("After InsertPreEpilogue");
    if (iFormat == FORMAT_IXF) {
        // A header that cannot hold the SELECT's numbers fails the SELECT.
        uint32_t ulIxf = vrkucixfWriteHeader(ptaskSelect);
        if (ulIxf == 0)
            ulIxf = vrkucixfAddVirtualCol(ptaskSelect);
        if (orcLevel(ulIxf) >= 8)
            return ulIxf;
    }
    ulRc = orcHigher(vrkcontrolUdbCreateCoreData(pcontrol, ptaskSelect), ulEnd);
    statsTimeTrace("After CreateCoreData");
    return ulRc;
}
