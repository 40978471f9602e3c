// SELECT classification and the per-SELECT walk of one UNLOAD: which SELECTs
// read the table's storage and which DB2 runs, the checks of each in their
// order, and the messages that tell the user the path a SELECT takes. The
// messages the SELECT parser produced stay held with the SELECT until the
// walk prints them (rejected) or discards them (passed, or gone to DB2).
#include "vrkctrl_int.h"

#include "oassert.h"
#include "ofail.h"
#include "ochaine.h"
#include "ochar.h"
#include "ocnvft.h"
#include "olist.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "osysibm.h"
#include "vrk3config.h"
#include "vrk3stats.h"
#include "vrk3udb.h"
#include "vrkatom.h"
#include "vrkcol.h"
#include "vrktask.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

OMSGS_MODULE("$CTRL", "$CTRLD");

namespace {

// The SELECT's held-back messages become the message module's current stack;
// the SELECT no longer holds them.
void _ctrlMakeCurrent(vrktask* ptaskSelect)
{
    omsgsRestaureDefered(ptaskSelect->pstackDefered);
    ptaskSelect->pstackDefered = nullptr;
}

void _ctrlPrintHeld(vrktask* ptaskSelect)
{
    _ctrlMakeCurrent(ptaskSelect);
    omsgsFlushDefered();
}

const ochar* _ctrlSelectText(vrktask* ptaskSelect)
{
    vrkatom* patom = vrktaskOwnAtom(ptaskSelect, TOKEN_SELECTSQL);
    OASSERT(patom != NULL);
    return patom->value.pchar;
}

// VRKU063I, the SELECT's text in framed lines, then the path message.
void _ctrlPathMessages(vrktask* ptaskSelect, const char* pzcMessage)
{
    omsgsFMTEDO(vrku063i);
    vrkcontrolPrintFormatedMsgs(_ctrlSelectText(ptaskSelect));
    omsgsFMTEDO(pzcMessage);
}

// The SELECT's table as the user wrote it, qualified where a qualifier is known.
std::string _ctrlTableName(vrktask* ptaskSelect)
{
    std::string strTable = ctrlAtomText(vrktaskOwnAtom(ptaskSelect, TOKEN_TBNAME));
    if (vrkatom* patomQualifier = vrktaskOwnAtom(ptaskSelect, TOKEN_TBQUALIFIER))
        strTable = ctrlAtomText(patomQualifier) + "." + strTable;
    return strTable;
}

// Why a SELECT leaves the UNLOAD's tablespace for DB2: said where the reason
// is still known, since the UNLOAD it moves to has no tablespace name.
void _ctrlSayNotInTablespace(vrktask* ptaskSelect)
{
    vrkatom* patomTs = vrktaskInheritedAtom(ptaskSelect, TOKEN_TSNAME);
    if (patomTs == nullptr)
        return;
    std::string strTable = _ctrlTableName(ptaskSelect);
    std::string strWhere = "NOT IN THE CATALOG";
    if (vrkatom* patomTable = vrktaskOwnAtom(ptaskSelect, TOKEN_SYSTABLE)) {
        std::string strOwn = ctrlText(static_cast<SYSTABLES*>(patomTable->value.pv)->TSNAME);
        while (!strOwn.empty() && strOwn.back() == ' ')
            strOwn.pop_back();
        strWhere = "IT IS IN TABLESPACE " + strOwn;
    }
    omsgsFMTEDO(vrku488i, strTable.c_str(), ctrlAtomText(patomTs).c_str(), strWhere.c_str());
}

// The characters of a text that a conversion into usTo changes: both sides
// read back as UTF-16 and compared unit by unit (a substitute takes one
// unit). -1 when memory ran out or the conversion failed.
int _ctrlChangedCharacters(const ochar* pcharText, uint16_t usTo)
{
    ochar charTo, charBack, charUnicode;
    if (ocharInit(&charTo, 16, usTo) != 0)
        return -1;
    charTo.usCCSID = usTo;
    int iChanged = -1;
    if (ocharInit(&charBack, 16, OCNVFT_CCSID_UTF16) == 0) {
        charBack.usCCSID = OCNVFT_CCSID_UTF16;
        if (ocharInit(&charUnicode, 16, OCNVFT_CCSID_UTF16) == 0) {
            charUnicode.usCCSID = OCNVFT_CCSID_UTF16;
            if (ocnvftConvert(nullptr, pcharText, &charTo, 0) == 0 &&
                ocnvftConvert(nullptr, &charTo, &charBack, 0) == 0 &&
                ocnvftConvert(nullptr, pcharText, &charUnicode, 0) == 0) {
                int iUnitsA = charUnicode.iSizeUsed / 2, iUnitsB = charBack.iSizeUsed / 2;
                const char* pcA = ocharGetBuffer(&charUnicode);
                const char* pcB = ocharGetBuffer(&charBack);
                iChanged = std::abs(iUnitsA - iUnitsB);
                for (int i = 0; i < std::min(iUnitsA, iUnitsB); i++)
                    iChanged += std::memcmp(pcA + 2 * i, pcB + 2 * i, 2) != 0 ? 1 : 0;
            }
            ocharDelete(&charUnicode);
        }
        ocharDelete(&charBack);
    }
    ocharDelete(&charTo);
    return iChanged;
}

// DB2 reads the character constants of a SELECT's text in the database's
// code page, each character it lacks replaced by its substitute, and warns;
// the storage path converts them alike. VRKU427W for each such constant, and
// VRKCONTROL_RC_SUBSTITUTED when there is one; 0 otherwise (a graphic or
// hexadecimal constant is no text of that code page).
[[nodiscard]] uint32_t _ctrlSaySubstitutedConstants(vrktask* ptaskSelect)
{
    const ochar* pcharSelect = _ctrlSelectText(ptaskSelect);
    uint16_t usDb = _vrkcontrolUdbGetDbCcsid(ptaskSelect);
    uint16_t usText = pcharSelect != nullptr && pcharSelect->usCCSID != 0 ? pcharSelect->usCCSID : gconfig.gccsidMixed;
    if (pcharSelect == nullptr || usDb == 0 || usDb == usText ||
        (ocharGetFlagCcsid(usDb) & OCHAR_F_CLASS) == OCHAR_F_DBCS)
        return 0;
    std::string strText = ctrlText(pcharSelect);
    uint32_t ulRc = 0;
    for (size_t u = 0; u < strText.size(); u++) {
        char c = strText[u];
        // DB2 reads no constant in a delimited name nor in a comment: a quote
        // there opens none.
        const char* pzcClose = c == '"'                                       ? "\""
                               : c == '-' && strText.compare(u, 2, "--") == 0 ? "\n"
                               : c == '/' && strText.compare(u, 2, "/*") == 0 ? "*/"
                                                                              : nullptr;
        if (pzcClose != nullptr) {
            size_t uEnd = strText.find(pzcClose, u + (c == '"' ? 1 : 2));
            u = uEnd == std::string::npos ? strText.size() : uEnd + std::strlen(pzcClose) - 1;
            continue;
        }
        if (c != '\'')
            continue;
        bool boOther = u > 0 && std::strchr("XxGgNn", strText[u - 1]) != nullptr &&
                       (u == 1 || !(std::isalnum(static_cast<unsigned char>(strText[u - 2])) || strText[u - 2] == '_'));
        std::string strValue;
        for (u++; u < strText.size(); u++) {
            if (strText[u] == '\'' && (u + 1 >= strText.size() || strText[u + 1] != '\''))
                break;
            if (strText[u] == '\'')
                u++;
            strValue += strText[u];
        }
        if (boOther || strValue.empty())
            continue;
        ochar charValue;
        if (ocharInitFromFixed(&charValue, strValue.data(), static_cast<int>(strValue.size()), usText) != 0)
            return orcNoMemory(VRKCONTROL_RC_MEMORY, "CHECKING A CONSTANT");
        charValue.usCCSID = usText;
        int iChanged = _ctrlChangedCharacters(&charValue, usDb);
        ocharDelete(&charValue);
        if (iChanged > 0)
            ulRc = orcFail(VRKCONTROL_RC_SUBSTITUTED, vrku427w, static_cast<unsigned>(iChanged),
                           ("'" + strValue + "'").c_str(), static_cast<int>(usDb));
    }
    return ulRc;
}

// The path the SELECT takes and its checked output columns, for the trace.
void _ctrlTracePath(vrktask* ptaskSelect)
{
    if (gpzcFileTrace.load(std::memory_order_relaxed) == nullptr)
        return;
    const char* pzcPath = vrktaskIsInvalid(ptaskSelect)        ? "INVALID"
                          : vrktaskIsNativeSelect(ptaskSelect) ? "NATIVE"
                                                               : "DB2";
    std::string strQualifier = ctrlAtomText(vrktaskOwnAtom(ptaskSelect, TOKEN_TBQUALIFIER));
    std::string strName = ctrlAtomText(vrktaskOwnAtom(ptaskSelect, TOKEN_TBNAME));
    OMSGS_TRACE("SELECT %s.%s path %s flags 0x%x\n", strQualifier.c_str(), strName.c_str(), pzcPath,
                ptaskSelect->ulFlags);
    ochaine* pchaine = vrktaskGetSubTasks(ptaskSelect);
    for (vrktask* ptaskEcs = pchaine != nullptr ? static_cast<vrktask*>(pchaine->pitemTop) : nullptr;
         ptaskEcs != nullptr; ptaskEcs = ptaskEcs->next) {
        vrkatom* patomSource = vrktaskOwnAtom(ptaskEcs, TOKEN_SOURCECOL);
        vrkatom* patomCol = vrktaskOwnAtom(ptaskEcs, TOKEN_COL);
        if (patomSource == nullptr || patomCol == nullptr)
            continue;
        const VRKCOL* pcolOut = patomCol->value.pcol;
        std::string strColumn = ctrlText(pcolOut->pcharName);
        OMSGS_TRACE("  column %d %s: input 0x%04x output 0x%04x length %d CCSID %d\n", pcolOut->iNumero,
                    strColumn.c_str(), patomSource->value.pcol->ulType, pcolOut->ulType, pcolOut->iLength,
                    pcolOut->usCcsid);
    }
}

} // namespace

void vrkcontrolRemovePhysicalUnload(vrktask* ptaskUnload)
{
    for (int iSlot : {TOKEN_UNLDDN, TOKEN_TSNAME, TOKEN_SYSTABLESPACE, TOKEN_CATALOG})
        vrkatomDestroy(vrktaskRemoveAtom(ptaskUnload, vrktaskTokenName(iSlot)));
}

uint32_t _vrkcontrolBuildColTable(vrkcontrol*, vrktask* ptaskSelect, SYSTABLES* ptable)
{
    ochaine* pchaine = ctrlColumnChain();
    if (pchaine == nullptr)
        return orcNoMemory(VRKCONTROL_RC_MEMORY, "DESCRIBING THE COLUMNS OF A TABLE");
    for (void* p = ptable->COLUMNS_CHILD != nullptr ? ptable->COLUMNS_CHILD->pitemTop : nullptr; p != nullptr;
         p = static_cast<osysibmHeader*>(p)->ItemNext) {
        bool boNoMemory = false;
        VRKCOL* pcol = vrkcolCreateFromSyscolumn(static_cast<SYSCOLUMNS*>(p), &boNoMemory);
        // A column that has no descriptor (a distinct type, a damaged decimal)
        // cannot be read natively; one that memory did not allow fails the step.
        if (pcol == nullptr) {
            ochaineDestroy(pchaine);
            return boNoMemory ? orcNoMemory(VRKCONTROL_RC_MEMORY, "DESCRIBING THE COLUMNS OF A TABLE")
                              : VRKCONTROL_RC_SELECT_LIST;
        }
        std::string strName = ctrlText(pcol->pcharName);
        omsgsDebug("Create Column %.*s Db2 Num %i\n", static_cast<int>(strName.size()), strName.c_str(),
                   pcol->iNumeroDb2);
        ochaineAppend(pchaine, pcol);
    }
    vrkatom* patom = vrkatomCreate(vrktaskTokenName(TOKEN_COLTABLE), AT_OCHAINE, 0,
                                   reinterpret_cast<uintptr_t>(pchaine), nullptr, nullptr);
    if (patom == nullptr) {
        ochaineDestroy(pchaine);
        return orcNoMemory(VRKCONTROL_RC_MEMORY, "DESCRIBING THE COLUMNS OF A TABLE");
    }
    return ctrlReplace(ptaskSelect, patom) ? 0 : orcNoMemory(VRKCONTROL_RC_MEMORY, "DESCRIBING THE COLUMNS OF A TABLE");
}

uint32_t vrkcontrolTBName(vrkcontrol* pcontrol, vrktask* ptaskSelect, vrktask* ptaskBackup)
{
    vrkatom* patomTable = vrktaskOwnAtom(ptaskSelect, TOKEN_SYSTABLE);
    if (patomTable == nullptr)
        return VRKCONTROL_RC_NOT_IN_TS;
    auto* ptable = static_cast<SYSTABLES*>(patomTable->value.pv);
    if (ptaskBackup == nullptr) {
        vrkatom* patomTs = vrktaskInheritedAtom(ptaskSelect, TOKEN_TSNAME);
        OASSERT(patomTs != NULL);
        if (!ctrlSameName(patomTs->value.pchar, ptable->TSNAME))
            return VRKCONTROL_RC_NOT_IN_TS;
    }
    return _vrkcontrolBuildColTable(pcontrol, ptaskSelect, ptable);
}

uint32_t _vrkcontrolZalCheckSelect(vrkcontrol* pcontrol, vrktask* ptaskUnload)
{
    ochaine* pchaine = vrktaskGetSubTasks(ptaskUnload);
    if (pchaine == nullptr)
        return VRKCONTROL_RC_NO_SUBTASK;
    vrktask* ptaskBackup = ctrlFindSubTask(ptaskUnload, TOKEN_BACKUP);
    if (ptaskBackup == nullptr && vrktaskOwnAtom(ptaskUnload, TOKEN_TSNAME) == nullptr)
        for (vrktask* ps = static_cast<vrktask*>(pchaine->pitemTop); ps != nullptr; ps = ps->next) {
            vrkatom* patomTable = ctrlIsNamed(ps, TOKEN_SELECT) ? vrktaskOwnAtom(ps, TOKEN_SYSTABLE) : nullptr;
            if (patomTable == nullptr)
                continue;
            const ochar* pcharTs = static_cast<SYSTABLES*>(patomTable->value.pv)->TSNAME;
            std::string strTs = ctrlText(pcharTs);
            while (!strTs.empty() && strTs.back() == ' ')
                strTs.pop_back();
            ctrlAddText(ptaskUnload, TOKEN_TSNAME, strTs, pcharTs != nullptr ? pcharTs->usCCSID : gconfig.gccsidMixed);
            break;
        }

    uint32_t ulRc = 0;
    std::vector<vrktask*> vpSplit;
    for (vrktask* ps = static_cast<vrktask*>(pchaine->pitemTop); ps != nullptr && ulRc == 0; ps = ps->next) {
        if (!ctrlIsNamed(ps, TOKEN_SELECT))
            continue;
        vrkatom* patomDb2 = vrktaskInheritedAtom(ps, TOKEN_DB2);
        OASSERT(patomDb2 != NULL);
        int32_t iDb2 = patomDb2->value.i;
        vrktaskSetDb2Allowed(ps, iDb2 == EBCDIC_YES || iDb2 == EBCDIC_FOR);
        if (iDb2 == EBCDIC_FOR) {
            vrktaskSetUnsupportedSelect(ps, 1);
            continue;
        }
        if (!vrktaskIsNativeSelect(ps))
            continue;
        uint32_t ulName = vrkcontrolTBName(pcontrol, ps, ptaskBackup);
        if (ulName == VRKCONTROL_RC_MEMORY) {
            // Not a reason to let DB2 run it: the step itself failed.
            vrktaskSetInvalid(ps, 1);
            ulRc = ulName;
        } else if (ulName == VRKCONTROL_RC_NOT_IN_TS) {
            if (vrktaskInheritedInt(ps, TOKEN_LOCAL, EBCDIC_NO) != EBCDIC_YES)
                _ctrlSayNotInTablespace(ps);
            vrktaskSetUnsupportedSelect(ps, 1);
            vpSplit.push_back(ps);
        } else if (ulName != 0) {
            if (vrktaskIsDb2Allowed(ps)) {
                vrktaskSetUnsupportedSelect(ps, 1);
            } else {
                _ctrlPrintHeld(ps);
                vrktaskSetInvalid(ps, 1);
                ulRc = ulName;
            }
        }
    }
    statsTimeTrace("After sort natif-other");

    if (!vpSplit.empty()) {
        // SELECTs of tables outside the UNLOAD's tablespace go through DB2, in
        // an UNLOAD of their own that the walk reaches after the others.
        vrktask* ptaskCopy = vrktaskClone(ptaskUnload, 0);
        if (ptaskCopy == nullptr)
            return ulRc != 0 ? ulRc : VRKCONTROL_RC_SELECT_LIST;
        vrkcontrolRemovePhysicalUnload(ptaskCopy);
        // A SELECT that no task holds would be a table nobody unloads.
        uint32_t ulAdd = 0;
        for (vrktask* ps : vpSplit) {
            ochaineRemoveItem(pchaine, ps);
            if (ulAdd == 0)
                ulAdd = vrktaskAddSubTask(ptaskCopy, ps);
            if (ulAdd != 0)
                vrktaskDestroy(ps);
        }
        if (ulAdd == 0)
            ulAdd = vrktaskAddSubTask(ptaskUnload->ptaskOwner, ptaskCopy);
        if (ulAdd != 0) {
            vrktaskDestroy(ptaskCopy);
            return orcHigher(ulRc, ulAdd);
        }
    }
    return ulRc;
}

uint32_t _vrkcontrolZalSelect(vrkcontrol* pcontrol, vrktask* ptaskUnload)
{
    bool boLocal = vrktaskInheritedInt(ptaskUnload, TOKEN_LOCAL, EBCDIC_NO) == EBCDIC_YES;
    ochaine* pchaine = vrktaskGetSubTasks(ptaskUnload);
    if (pchaine == nullptr)
        return VRKCONTROL_RC_NO_SUBTASK;
    bool boBackup = ctrlFindSubTask(ptaskUnload, TOKEN_BACKUP) != nullptr;

    uint32_t ulWorst = 0;
    uint32_t ulRc = 0;
    for (vrktask* ps = static_cast<vrktask*>(pchaine->pitemTop); ps != nullptr; ps = ps->next) {
        if (!ctrlIsNamed(ps, TOKEN_SELECT))
            continue;
        uint32_t ulOutput = vrkcontrolUdbOutput(pcontrol, ps);
        statsTimeTrace("After ControlOutput");
        ulWorst = orcHigher(ulWorst, ulOutput);
        if (ulOutput != 0)
            return ulWorst;

        if (vrktaskIsNativeSelect(ps)) {
            bool boHolding = vrktaskIsDb2Allowed(ps) != 0;
            if (boHolding) {
                _ctrlMakeCurrent(ps);
                omsgsSetDefered(1);
            }
            // Memory running out in the checks is no reason to hand the SELECT to DB2.
            uint64_t ullMemory = orcNoMemoryCount();
            ulRc = vrkcontrolSelectClause(pcontrol, ps);
            statsTimeTrace("After ControlSelectClause");
            if (ulRc == 0) {
                ulRc = vrkcontrolUdbTarget(pcontrol, ps);
                statsTimeTrace("After ControlTarget");
                if (ulRc != 0) {
                    if (boHolding)
                        omsgsFlushDefered();
                    else
                        _ctrlPrintHeld(ps);
                    omsgsSetDefered(0);
                    ulWorst = orcHigher(ulWorst, ulRc);
                    return ulWorst;
                }
            }
            if (ulRc == 0) {
                ulRc = vrkcontrolWhereClause(pcontrol, ps);
                statsTimeTrace("After ControlWhereClause");
            }
            if (ulRc == 0) {
                ulRc = vrkcontrolOrderBy(pcontrol, ps);
                statsTimeTrace("After ControlOrderBy");
            }
            if (ulRc == 0) {
                omsgsSetDefered(0);
                if (!boHolding)
                    _ctrlMakeCurrent(ps);
                omsgsRestaureDefered(nullptr);
            } else if (vrktaskIsDb2Allowed(ps) && ulRc != COL_RC_NOT_FOUND && orcNoMemoryCount() == ullMemory) {
                // The messages stay held with the SELECT, unprinted; holding
                // ends here, so that the messages of the later SELECTs, of a
                // backup preparation and of the end of the run are printed.
                vrktaskSetUnsupportedSelect(ps, 1);
                ps->pstackDefered = omsgsExportDefered();
                omsgsSetDefered(0);
                ulRc = 0;
            } else {
                // A column the table does not have is the user's mistake on
                // any path: told once, where it stands, not handed to DB2.
                if (boHolding)
                    omsgsFlushDefered();
                else
                    _ctrlPrintHeld(ps);
                vrktaskSetInvalid(ps, 1);
                omsgsSetDefered(0);
                // VRKU024E's own text has no room for the table.
                if (ulRc == COL_RC_NOT_FOUND)
                    omsgsFMTEDO(vrku489i, _ctrlTableName(ps).c_str());
                else if (orcNoMemoryCount() != ullMemory)
                    ulRc = VRKCONTROL_RC_MEMORY; // its VRK0666F was among the held messages
                else if (!boLocal)
                    _ctrlPathMessages(ps, vrku101e);
            }
            statsTimeTrace("After FlushDefered-1");
        } else if (!vrktaskIsDb2Allowed(ps)) {
            _ctrlPrintHeld(ps);
            vrktaskSetInvalid(ps, 1);
            omsgsSetDefered(0);
            if (!boLocal)
                _ctrlPathMessages(ps, vrku101e);
            ulRc = VRKCONTROL_RC_DB2_NO;
            statsTimeTrace("After FlushDefered-2");
        }
        ulWorst = orcHigher(ulWorst, ulRc);

        if (vrktaskIsDb2Select(ps) && vrktaskIsDb2Allowed(ps) && !boBackup) {
            omsgsSetDefered(0);
            if (vrktaskOwnAtom(ps, TOKEN_TBQUALIFIER) == nullptr) {
                vrkatom* patomSqlid = vrktaskInheritedAtom(ps, TOKEN_SQLID);
                OASSERT(patomSqlid != NULL);
                ctrlAddText(ps, TOKEN_TBQUALIFIER, ctrlAtomText(patomSqlid), patomSqlid->value.pchar->usCCSID);
            }
            if (!boLocal) {
                if (vrktaskInheritedInt(ps, TOKEN_DB2, EBCDIC_YES) == EBCDIC_FOR) {
                    _ctrlPathMessages(ps, vrku102i);
                } else {
                    _ctrlPathMessages(ps, vrku103w);
                    if (orcLevel(ulWorst) < 4)
                        ulWorst = VRKCONTROL_RC_DB2_YES;
                }
            }
            ulRc = vrkcontrolBuildSelectDb2Clause(pcontrol, ps);
            if (ulRc == 0)
                ulRc = vrkcontrolSelectClause(pcontrol, ps);
            if (ulRc != 0) {
                _ctrlPrintHeld(ps);
                vrktaskSetInvalid(ps, 1);
            }
        }
        ulWorst = orcHigher(ulWorst, ulRc);

        if (!vrktaskIsInvalid(ps) && (vrktaskIsNativeSelect(ps) || !boBackup)) {
            ulRc = _vrkcontrolFormatZalSelect(pcontrol, ps);
            statsTimeTrace("After FormatZalSelect");
            if (orcLevel(ulRc) >= 8) {
                omsgsSetDefered(0);
                _ctrlPrintHeld(ps);
                vrktaskSetInvalid(ps, 1);
            }
        }
        ulWorst = orcHigher(ulWorst, ulRc);
        if (!vrktaskIsInvalid(ps))
            ulWorst = orcHigher(ulWorst, _ctrlSaySubstitutedConstants(ps));
        _ctrlTracePath(ps);
    }
    return ulWorst;
}
