// Backup and partition checks of one UNLOAD: the partitions that every SELECT,
// every output file and every LOB path cover, checked against the instance's
// partition list before any set is sized by them; and, for an UNLOAD from a
// backup, the rejection of SELECTs only DB2 can run and one backup handle per
// partition that its SELECTs need.
#include "vrkctrl_int.h"

#include "oassert.h"
#include "obf.h"
#include "ochaine.h"
#include "ochar.h"
#include "ofail.h"
#include "olist.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "ostack.h"
#include "vrk3db2util.h"
#include "vrk3udb.h"
#include "vrkatom.h"
#include "vrktask.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

OMSGS_MODULE("$CTRLU", "$CTRLUD");

namespace {

// The partition numbers of the list, in entry order, those marked -1 left out.
// False when a number lies outside the partitions that a set can hold: no set
// is sized by it.
bool _ctrlPartitions(vrktask* ptask, std::vector<int32_t>* pvParts)
{
    vrkatom* patomNb = vrktaskInheritedAtom(ptask, TOKEN_NODES_NB);
    vrkatom* patomNodes = vrktaskInheritedAtom(ptask, TOKEN_NODES);
    if (patomNb == nullptr || patomNodes == nullptr || patomNodes->value.pv == nullptr) {
        // Without a partition list the database has the one partition 0.
        pvParts->push_back(0);
        return true;
    }
    auto* pentries = static_cast<const db2utilNodeEntry*>(patomNodes->value.pv);
    for (int32_t i = 0; i < patomNb->value.i; i++) {
        int32_t iPart = pentries[i].iPartition;
        if (iPart == -1)
            continue;
        if (iPart < UDB_PART_MIN || iPart > UDB_PART_MAX)
            return false;
        pvParts->push_back(iPart);
    }
    if (pvParts->empty())
        pvParts->push_back(0);
    return true;
}

// Bits from ulFrom on, over ulCount bits, are all clear.
bool _ctrlClearFrom(obf* pbf, uint32_t ulFrom)
{
    uint32_t ulLen = obfGetSize(pbf);
    return ulLen <= ulFrom || obfIsRangeClear(pbf, ulFrom, ulLen - ulFrom);
}

// The set at the given length; false when memory did not allow it (the set
// keeps its old length then).
[[nodiscard]] bool _ctrlResize(obf* pbf, uint32_t ulLen)
{
    obfResize(pbf, ulLen);
    return obfGetSize(pbf) == ulLen;
}

// A set of the given partitions at the given length; false as _ctrlResize.
[[nodiscard]] bool _ctrlFill(obf* pbf, const std::vector<int32_t>& vParts, uint32_t ulLen, const obf* pbfOnly)
{
    if (!_ctrlResize(pbf, ulLen))
        return false;
    for (int32_t iPart : vParts)
        if (pbfOnly == nullptr || obfGet(pbfOnly, static_cast<uint32_t>(iPart)))
            obfSet(pbf, static_cast<uint32_t>(iPart));
    return true;
}

[[nodiscard]] uint32_t _ctrlOutOfRange()
{
    return orcFail(VRKCONTROL_RC_PARTITION, vrku011e);
}

[[nodiscard]] uint32_t _ctrlNoMemory()
{
    return orcNoMemory(VRKCONTROL_RC_MEMORY, "CHECKING THE PARTITIONS");
}

// The set of a partition clause: its own, or a new empty one that it keeps.
obf* _ctrlClauseSet(obf** ppbf, uint32_t ulLen)
{
    if (*ppbf == nullptr)
        *ppbf = obfCreate(ulLen);
    return *ppbf;
}

} // namespace

void vrkcontrolUdbCheckBackup(vrkcontrol*, vrktask* ptaskUnload)
{
    vrktask* ptaskBackup = ctrlFindSubTask(ptaskUnload, TOKEN_BACKUP);
    omsgsDebug("Backup task %p\n", static_cast<void*>(ptaskBackup));
}

namespace {

// The instance's partitions: their numbers and the set of them.
struct _ctrlInstanceParts
{
    std::vector<int32_t> vParts;
    uint32_t ulAll = 0;
    obf* pbfAll = nullptr;
};

// The SELECT's PART clause, made when no level names one (all partitions,
// on the SELECT itself) or when it is empty; refused when it names a
// partition the instance lacks.
[[nodiscard]] uint32_t _ctrlCheckSelectPart(vrktask* ptaskSelect, const _ctrlInstanceParts& parts)
{
    vrkatom* patomPart = vrktaskInheritedAtom(ptaskSelect, TOKEN_PART);
    if (patomPart == nullptr) {
        obf* pbf = obfCreate(parts.ulAll);
        patomPart = pbf != nullptr ? vrkatomCreate(vrktaskTokenName(TOKEN_PART), AT_OBF, 0,
                                                   reinterpret_cast<uintptr_t>(pbf), nullptr, nullptr)
                                   : nullptr;
        if (patomPart == nullptr)
            ctrlFreeBf(pbf);
        if (!ctrlAdd(ptaskSelect, patomPart))
            return _ctrlNoMemory();
    }
    obf* pbfPart = _ctrlClauseSet(&patomPart->value.pbf, parts.ulAll);
    if (pbfPart == nullptr)
        return _ctrlNoMemory();
    if (obfIsEmpty(pbfPart))
        return _ctrlFill(pbfPart, parts.vParts, parts.ulAll, nullptr) ? 0 : _ctrlNoMemory();
    if (!_ctrlClearFrom(pbfPart, parts.ulAll))
        return _ctrlOutOfRange();
    if (!_ctrlResize(pbfPart, parts.ulAll))
        return _ctrlNoMemory();
    obf* pbfOutside = obfNotImplie(pbfPart, parts.pbfAll, nullptr);
    uint32_t ulRc = 0;
    if (pbfOutside == nullptr)
        ulRc = _ctrlNoMemory();
    else if (!obfIsEmpty(pbfOutside))
        ulRc = _ctrlOutOfRange();
    ctrlFreeBf(pbfOutside);
    return ulRc;
}

// Each output file of the SELECT covers the SELECT's partitions, or those it
// names among them.
[[nodiscard]] uint32_t _ctrlCheckOutputParts(vrktask* ptaskSelect, const _ctrlInstanceParts& parts, obf* pbfPart)
{
    vrkatom* patomOutput = vrktaskInheritedAtom(ptaskSelect, TOKEN_OUTPUT);
    if (patomOutput == nullptr || patomOutput->ulAtomType != AT_OLIST || patomOutput->value.plist == nullptr)
        return 0;
    uint32_t ulLen = obfGetSize(pbfPart);
    for (auto* pfile = static_cast<udbOutFile*>(patomOutput->value.plist->pitemTop); pfile != nullptr;
         pfile = pfile->next) {
        obf* pbf = _ctrlClauseSet(&pfile->pbfParts, parts.ulAll);
        if (pbf == nullptr)
            return _ctrlNoMemory();
        if (obfIsEmpty(pbf)) {
            if (!_ctrlFill(pbf, parts.vParts, parts.ulAll, pbfPart))
                return _ctrlNoMemory();
        } else if (!_ctrlClearFrom(pbf, ulLen)) {
            return _ctrlOutOfRange();
        } else if (!_ctrlResize(pbf, ulLen)) {
            return _ctrlNoMemory();
        } else if (!obfIsIncluded(pbf, pbfPart)) {
            return _ctrlOutOfRange();
        }
    }
    return 0;
}

// The LOB paths of the SELECT cover its partitions, or those they name:
// VRKU425W when together they do not cover them all or name others.
[[nodiscard]] uint32_t _ctrlCheckLobParts(vrktask* ptaskSelect, const _ctrlInstanceParts& parts, obf* pbfPart)
{
    vrkatom* patomLob = vrktaskInheritedAtom(ptaskSelect, TOKEN_LOB);
    if (patomLob == nullptr || patomLob->ulAtomType != AT_OLIST || patomLob->value.plist == nullptr)
        return 0;
    uint32_t ulLen = obfGetSize(pbfPart);
    obf* pbfUnion = obfCreate(ulLen);
    uint32_t ulRc = pbfUnion == nullptr ? _ctrlNoMemory() : 0;
    for (auto* pref = static_cast<olistRefItem*>(patomLob->value.plist->pitemTop); pref != nullptr && ulRc == 0;
         pref = pref->next) {
        auto* plob = static_cast<udbLobPath*>(pref->pRef);
        // The run step writes LOB files under the path of every entry.
        if (plob == nullptr || plob->pcharPath == nullptr) {
            ulRc = orcFail(VRKCONTROL_RC_PARTITION, vrku036e, "LOB IN");
            break;
        }
        obf* pbf = _ctrlClauseSet(&plob->pbfParts, parts.ulAll);
        if (pbf == nullptr) {
            ulRc = _ctrlNoMemory();
        } else if (obfIsEmpty(pbf)) {
            if (!_ctrlFill(pbf, parts.vParts, parts.ulAll, pbfPart))
                ulRc = _ctrlNoMemory();
        } else if (!_ctrlClearFrom(pbf, ulLen)) {
            // A path's set comes from the parser at its full length: only a
            // partition past the list's last is out of range.
            ulRc = _ctrlOutOfRange();
        } else if (!_ctrlResize(pbf, ulLen)) {
            ulRc = _ctrlNoMemory();
        }
        if (ulRc == 0)
            obfOr(pbfUnion, pbf, pbfUnion);
    }
    if (ulRc == 0) {
        obf* pbfDiff = obfXOr(pbfUnion, pbfPart, nullptr);
        if (pbfDiff == nullptr)
            ulRc = _ctrlNoMemory();
        else if (!obfIsEmpty(pbfDiff))
            omsgsFMTEDO(vrku425w);
        ctrlFreeBf(pbfDiff);
    }
    ctrlFreeBf(pbfUnion);
    return ulRc;
}

// A TARGET KEY that names no partitions of its table takes the instance's.
[[nodiscard]] uint32_t _ctrlTargetParts(vrktask* ptaskSelect, const _ctrlInstanceParts& parts)
{
    vrkatom* patomTarget = vrktaskOwnAtom(ptaskSelect, TOKEN_TARGET);
    if (patomTarget == nullptr || patomTarget->value.i != EBCDIC_KEY)
        return 0;
    vrkatom* patomTargetParts = vrktaskOwnAtom(ptaskSelect, TOKEN_TARGET_TBPARTS);
    OASSERT(patomTargetParts != NULL);
    if (ostackIsEmpty(patomTargetParts->value.pstack))
        for (int32_t iPart : parts.vParts)
            if (!ostackPushInt(patomTargetParts->value.pstack, iPart))
                return _ctrlNoMemory();
    return 0;
}

} // namespace

uint32_t vrkcontrolUdbCheckPartition(vrkcontrol*, vrktask* ptaskUnload)
{
    ochaine* pchaine = vrktaskGetSubTasks(ptaskUnload);
    if (pchaine == nullptr)
        return 0;
    _ctrlInstanceParts parts;
    if (!_ctrlPartitions(ptaskUnload, &parts.vParts))
        return _ctrlOutOfRange();
    parts.ulAll = static_cast<uint32_t>(*std::max_element(parts.vParts.begin(), parts.vParts.end())) + 1;
    parts.pbfAll = obfCreate(parts.ulAll);
    if (parts.pbfAll == nullptr || !_ctrlFill(parts.pbfAll, parts.vParts, parts.ulAll, nullptr)) {
        ctrlFreeBf(parts.pbfAll);
        return _ctrlNoMemory();
    }

    // Every SELECT's own partitions first: the files and paths are checked
    // against them.
    uint32_t ulRc = 0;
    for (vrktask* ps = static_cast<vrktask*>(pchaine->pitemTop); ps != nullptr && ulRc == 0; ps = ps->next)
        if (ctrlIsNamed(ps, TOKEN_SELECT))
            ulRc = _ctrlCheckSelectPart(ps, parts);
    for (vrktask* ps = ulRc == 0 ? static_cast<vrktask*>(pchaine->pitemTop) : nullptr; ps != nullptr && ulRc == 0;
         ps = ps->next) {
        if (!ctrlIsNamed(ps, TOKEN_SELECT))
            continue;
        obf* pbfPart = vrktaskInheritedAtom(ps, TOKEN_PART)->value.pbf;
        ulRc = _ctrlCheckOutputParts(ps, parts, pbfPart);
        if (ulRc == 0)
            ulRc = _ctrlCheckLobParts(ps, parts, pbfPart);
        if (ulRc == 0)
            ulRc = _ctrlTargetParts(ps, parts);
    }
    ctrlFreeBf(parts.pbfAll);
    return ulRc;
}

namespace {

// The handles go with the BACKUP task's chain: everything they hold would
// outlive the run otherwise.
void _ctrlDestroyBackupHandle(ochaine* pchaine, void* pbk)
{
    static_cast<const vrkcontrolBackupOps*>(pchaine->pData)->procDestroy(pbk);
}

} // namespace

uint32_t _vrkcontrolUdbPrepareBackupPart(vrkcontrol* pcontrol, vrktask*, vrktask* ptaskBackup, int32_t iPartition)
{
    const vrkcontrolServices* pservices = pcontrol->pservices;
    if (pservices->procCreateBackupHandle == nullptr || pservices->pbackupOps == nullptr)
        return ctrlNotAvailable("the backup image reader");
    const vrkcontrolBackupOps* pops = pservices->pbackupOps;
    vrkatom* patom = vrktaskOwnAtom(ptaskBackup, TOKEN_VRKBK);
    if (patom == nullptr) {
        ochaine* pchaine = ochaineCreate(0, nullptr, _ctrlDestroyBackupHandle);
        // The chain carries its handles' operations: the run step and the
        // chain's own destroy reach them there. The table is never written.
        if (pchaine != nullptr)
            pchaine->pData = const_cast<vrkcontrolBackupOps*>(pops);
        patom = pchaine != nullptr ? vrkatomCreate(vrktaskTokenName(TOKEN_VRKBK), AT_OCHAINE, 0,
                                                   reinterpret_cast<uintptr_t>(pchaine), nullptr, nullptr)
                                   : nullptr;
        if (patom == nullptr)
            ochaineDestroy(pchaine);
        if (!ctrlAdd(ptaskBackup, patom))
            return orcNoMemory(DB2UTIL_RC_MEMORY, "PREPARING A BACKUP IMAGE");
    }
    ochaine* pchaine = patom->value.pchaine;
    for (void* pbk = pchaine->pitemTop; pbk != nullptr; pbk = static_cast<ochaineItem*>(pbk)->next)
        if (pops->procGetPartition(pbk) == iPartition)
            return 0;
    uint32_t ulRc = 0;
    void* pbk = pservices->procCreateBackupHandle(ptaskBackup, iPartition, &ulRc);
    if (ulRc == 0 && pbk == nullptr)
        return orcNoMemory(DB2UTIL_RC_MEMORY, "PREPARING A BACKUP IMAGE");
    if (ulRc == 0)
        ochaineAppend(pchaine, pbk);
    return ulRc;
}

uint32_t vrkcontrolUdbPrepareBackup(vrkcontrol* pcontrol, vrktask* ptaskUnload)
{
    ochaine* pchaine = vrktaskGetSubTasks(ptaskUnload);
    vrktask* ptaskBackup = ctrlFindSubTask(ptaskUnload, TOKEN_BACKUP);
    if (pchaine == nullptr || ptaskBackup == nullptr)
        return 0;
    for (vrktask* ps = static_cast<vrktask*>(pchaine->pitemTop); ps != nullptr; ps = ps->next) {
        if (!ctrlIsNamed(ps, TOKEN_SELECT))
            continue;
        vrkatom* patomDb2 = vrktaskInheritedAtom(ps, TOKEN_DB2);
        OASSERT(patomDb2 != NULL);
        if (!vrktaskIsNativeSelect(ps)) {
            omsgsFMTEDO(vrku063i);
            vrkatom* patomSql = vrktaskOwnAtom(ps, TOKEN_SELECTSQL);
            vrkcontrolPrintFormatedMsgs(patomSql != nullptr ? patomSql->value.pchar : nullptr);
            if (patomDb2->value.i != EBCDIC_NO)
                return orcFail(VRKCONTROL_RC_BACKUP_DB2, vrku421e);
            return orcFail(VRKCONTROL_RC_DB2_NO, vrku101e);
        }
        if (patomDb2->value.i == EBCDIC_YES) {
            // The atom is shared by every task below its level: one warning.
            patomDb2->value.i = EBCDIC_NO;
            omsgsFMTEDO(vrku420w);
        }
        vrkatom* patomPart = vrktaskInheritedAtom(ps, TOKEN_PART);
        OASSERT(patomPart != NULL && patomPart->value.pbf != NULL);
        obf* pbfPart = patomPart->value.pbf;
        for (uint32_t ul = 0; ul < obfGetSize(pbfPart); ul++) {
            if (!obfGet(pbfPart, ul))
                continue;
            uint32_t ulRc = _vrkcontrolUdbPrepareBackupPart(pcontrol, ps, ptaskBackup, static_cast<int32_t>(ul));
            if (ulRc != 0)
                return ulRc;
        }
    }
    return 0;
}

void* vrkcontrolBackupHandle(vrktask* ptaskBackup, int32_t iPartition, const vrkcontrolBackupOps** ppops)
{
    *ppops = nullptr;
    vrkatom* patom = vrktaskOwnAtom(ptaskBackup, TOKEN_VRKBK);
    ochaine* pchaine = patom != nullptr ? patom->value.pchaine : nullptr;
    if (pchaine == nullptr || pchaine->pData == nullptr)
        return nullptr;
    const auto* pops = static_cast<const vrkcontrolBackupOps*>(pchaine->pData);
    for (void* pbk = pchaine->pitemTop; pbk != nullptr; pbk = static_cast<ochaineItem*>(pbk)->next)
        if (pops->procGetPartition(pbk) == iPartition) {
            *ppops = pops;
            return pbk;
        }
    return nullptr;
}
