// What the sources of the control step share: the steps of the walk over the
// task tree, the checks of one UNLOAD and of one SELECT, the format step and
// the small task and atom helpers they all use. Not for other modules.
#pragma once

#include "vrkctrl.h"

#include "orc.h"
#include "vrk3token.h"

#include <cstdint>
#include <string>

struct SYSTABLES;
struct VRKCOL;
struct obf;
struct vrkatom;
struct vrkucoreData;

// ---------------------------------------------------------------------------
// Helpers (vrkctrl_task.cpp): they call nothing of the step.

// The task is named by the keyword slot.
bool ctrlIsNamed(const vrktask* ptask, int iSlot);
// The first sub-task of that name, or none.
vrktask* ctrlFindSubTask(vrktask* ptask, int iSlot);
// Adds the atom to the task: true; a refused or missing atom is destroyed.
bool ctrlAdd(vrktask* ptask, vrkatom* patom);
// Replaces the task's own atom of the atom's name.
bool ctrlReplace(vrktask* ptask, vrkatom* patom);
bool ctrlAddInteger(vrktask* ptask, int iSlot, int32_t iValue);
// A string atom holding a copy of the bytes.
bool ctrlAddText(vrktask* ptask, int iSlot, const std::string& str, uint16_t usCcsid);
// The bytes of a string (empty for none).
std::string ctrlText(const ochar* pchar);
// The text of a string atom (empty for none or another type).
std::string ctrlAtomText(const vrkatom* patom);
// Equal once trailing blanks are ignored.
bool ctrlSameName(const ochar* pcharA, const ochar* pcharB);
// A new empty chain of column descriptors that copies and releases them, so
// that a copy of a task holds copies of its columns; none on failure.
ochaine* ctrlColumnChain();
// Releases a bit set; none is ignored.
void ctrlFreeBf(obf* pbf);

// Names from the catalog put into generated texts and file names: a delimited
// identifier with its delimiter doubled inside, and a file-name piece whose
// bytes that a file name cannot safely hold (path separators, dots, quotes,
// blanks, control bytes) are replaced by '_'.
std::string ctrlDelimited(const std::string& strName, char cDelimiter);
std::string ctrlFileNamePiece(const std::string& strName);
// Says that a service this build lacks is not available: VRKCONTROL_RC_NO_SERVICE.
[[nodiscard]] uint32_t ctrlNotAvailable(const char* pzcWhat);

// ---------------------------------------------------------------------------
// The walk (vrkctrl.cpp).

int32_t _vrkcontrolDetermineTypeTask(vrkcontrol* pcontrol);
uint32_t _vrkcontrolZAL(vrkcontrol* pcontrol);
// The control step itself, within vrkcontrolControl's guard against memory running out.
uint32_t _vrkcontrolControl(vrkcontrol* pcontrol);
void _vrkcontrolCheckUnloadPhysique(vrkcontrol* pcontrol, vrktask* ptaskUnload);
// Keep a tablespace chain or a table of the catalog until the step ends:
// false, the object released, when the stack cannot grow.
[[nodiscard]] bool ctrlKeepCatalog(vrkcontrol* pcontrol, ochaine* pchaine);
[[nodiscard]] bool ctrlKeepTable(vrkcontrol* pcontrol, SYSTABLES* ptable);

// The LOAD options of the task's owners merged with its own
// (vrkctrl_loadopt.cpp). 0, or VRKCONTROL_RC_MEMORY after VRK0666F when
// memory left an option out.
[[nodiscard]] uint32_t _vrkcontrolMergeLoadOption(vrkcontrol* pcontrol, vrktask* ptask);

// ---------------------------------------------------------------------------
// Catalog collection and request expansion (vrkctrlu_catalog.cpp).

[[nodiscard]] uint32_t vrkcontrolUdbCollectCatalogInfo(vrkcontrol* pcontrol, vrktask* ptaskGlobal);
[[nodiscard]] uint32_t _vrkcontrolUdbCreateUnloadTSFromDB(vrkcontrol* pcontrol, vrktask* ptaskGlobal,
                                                          vrktask* ptaskDatabase);
[[nodiscard]] uint32_t vrkcontrolUdbExpandTableSpace(vrkcontrol* pcontrol, vrktask* ptaskUnload);
[[nodiscard]] uint32_t _vrkcontrolUdbExpandFromBackup(vrkcontrol* pcontrol, vrktask* ptask, ochaine* pchaineCatalog,
                                                      const ochar* pcharTablespace);
[[nodiscard]] uint32_t _vrkcontrolUdbCreateSelectFromTS(vrkcontrol* pcontrol, vrktask* ptaskUnload,
                                                        ochaine* pchaineTables, int boDatabase, int boBackup);
SYSTABLES* _vrkcontrolUdbSearchSysTable(vrkcontrol* pcontrol, ochaine* pchaineCatalog, const ochar* pcharQualifier,
                                        const ochar* pcharName, uint32_t* prc);
[[nodiscard]] uint32_t _vrkcontrolUdbGetTbsParts(vrktask* ptaskUnload, SYSTABLES* ptable);
[[nodiscard]] uint32_t _vrkcontrolUdbCheckMaxSelects(vrktask* ptaskGlobal);
// The database's CCSID as the task sees it (internal form).
uint16_t _vrkcontrolUdbGetDbCcsid(vrktask* ptask);

// ---------------------------------------------------------------------------
// SELECT classification and the per-SELECT walk (vrkctrl_select.cpp).

[[nodiscard]] uint32_t _vrkcontrolZalCheckSelect(vrkcontrol* pcontrol, vrktask* ptaskUnload);
[[nodiscard]] uint32_t _vrkcontrolZalSelect(vrkcontrol* pcontrol, vrktask* ptaskUnload);
[[nodiscard]] uint32_t vrkcontrolTBName(vrkcontrol* pcontrol, vrktask* ptaskSelect, vrktask* ptaskBackup);
[[nodiscard]] uint32_t _vrkcontrolBuildColTable(vrkcontrol* pcontrol, vrktask* ptaskSelect, SYSTABLES* ptable);
void vrkcontrolRemovePhysicalUnload(vrktask* ptaskUnload);

// Select list, WHERE and ORDER BY (vrkctrl_clause.cpp).
[[nodiscard]] uint32_t vrkcontrolSelectClause(vrkcontrol* pcontrol, vrktask* ptaskSelect);
[[nodiscard]] uint32_t vrkcontrolWhereClause(vrkcontrol* pcontrol, vrktask* ptaskSelect);
[[nodiscard]] uint32_t vrkcontrolOrderBy(vrkcontrol* pcontrol, vrktask* ptaskSelect);

// ---------------------------------------------------------------------------
// DB2 description and authority (vrkctrlu_db2.cpp).

[[nodiscard]] uint32_t vrkcontrolBuildSelectDb2Clause(vrkcontrol* pcontrol, vrktask* ptaskSelect);
[[nodiscard]] uint32_t vrkcontrolUdbGetColDescription(vrkcontrol* pcontrol, vrktask* ptaskSelect,
                                                      const ochar* pcharText);
[[nodiscard]] uint32_t vrkcontrolCheckAutority(vrkcontrol* pcontrol);
[[nodiscard]] uint32_t _vrkcontrolCheckTaskAutority(vrkcontrol* pcontrol, vrktask* ptask);
[[nodiscard]] uint32_t vrkcontrolUdbPrepareSelect(vrktask* ptask, const ochar* pcharText);

// ---------------------------------------------------------------------------
// OUTPUT, TARGET, backup and partitions (vrkctrlu_output.cpp, vrkctrlu_parts.cpp).

uint32_t vrkcontrolUdbOutput(vrkcontrol* pcontrol, vrktask* ptaskSelect);
uint32_t vrkcontrolUdbTarget(vrkcontrol* pcontrol, vrktask* ptaskSelect);
// Refuses a run whose SELECTs would write one file (after the names took the
// tablespace and table): each would overwrite the other's rows. 0, or
// VRKCONTROL_RC_SHARED_OUTPUT after a message naming the file and both SELECTs.
[[nodiscard]] uint32_t vrkcontrolDistinctOutputs(vrktask* ptaskGlobal);
void vrkcontrolUdbCheckBackup(vrkcontrol* pcontrol, vrktask* ptaskUnload);
[[nodiscard]] uint32_t vrkcontrolUdbCheckPartition(vrkcontrol* pcontrol, vrktask* ptaskUnload);
[[nodiscard]] uint32_t vrkcontrolUdbPrepareBackup(vrkcontrol* pcontrol, vrktask* ptaskUnload);
[[nodiscard]] uint32_t _vrkcontrolUdbPrepareBackupPart(vrkcontrol* pcontrol, vrktask* ptaskSelect, vrktask* ptaskBackup,
                                                       int32_t iPartition);

// ---------------------------------------------------------------------------
// Format step (vrkctrl_format.cpp and the vrkctrlu_* sources it calls).

[[nodiscard]] uint32_t _vrkcontrolFormatZalSelect(vrkcontrol* pcontrol, vrktask* ptaskSelect);
[[nodiscard]] uint32_t vrkcontrolUdbEcs(vrkcontrol* pcontrol, vrktask* ptaskEcs, int32_t iFormat, int boLast,
                                        int boFirst, int boNative);
void _vrkcontrolUdbCheckEcsCommonPre(vrkcontrol* pcontrol, vrktask* ptaskEcs);
void _vrkcontrolUdbCheckEcsCommonPost(vrkcontrol* pcontrol, vrktask* ptaskEcs);
uint32_t _vrkcontrolSetLoadGen(vrkcontrol* pcontrol, vrktask* ptaskSelect);
uint32_t vrkcontrolUdbDetectLongColums(vrkcontrol* pcontrol, vrktask* ptaskSelect);

// Code-page scheme (vrkctrl_scheme.cpp).
[[nodiscard]] uint32_t vrkcontrolCcsidScheme(vrkcontrol* pcontrol, vrktask* ptaskSelect, int32_t iFormat);

// Format defaults (vrkctrl_default.cpp).
[[nodiscard]] uint32_t vrkcontrolUdbDetermineDefault(vrkcontrol* pcontrol, vrktask* ptaskSelect, int32_t iFormat);
uint32_t _vrkcontrolUdbDefaultDel(vrkcontrol* pcontrol, vrktask* ptaskSelect);
uint32_t _vrkcontrolUdbDefaultDelimited(vrkcontrol* pcontrol, vrktask* ptaskSelect);
uint32_t _vrkcontrolUdbDefaultIxf(vrkcontrol* pcontrol, vrktask* ptaskSelect);
uint32_t _vrkcontrolUdbDefaultDsntiaul(vrkcontrol* pcontrol, vrktask* ptaskSelect);
uint32_t _vrkcontrolUdbDefaultAsc(vrkcontrol* pcontrol, vrktask* ptaskSelect);

// Column checks of the formats (vrkctrlu_ecs.cpp).
void _vrkcontrolUdbCheckEcsDelimited(vrkcontrol* pcontrol, vrktask* ptaskEcs, int boFirst, int boNative);
void _vrkcontrolUdbCheckEcsAsc(vrkcontrol* pcontrol, vrktask* ptaskEcs, int boFirst, int boNative);
void _vrkcontrolUdbCheckEcsIxf(vrkcontrol* pcontrol, vrktask* ptaskEcs, int boLast, int boNative);
[[nodiscard]] uint32_t _vrkcontrolUdbCheckEcsDsntiaul(vrkcontrol* pcontrol, vrktask* ptaskEcs, int boNative);

// Date and time templates (vrkctrlu_template.cpp).
[[nodiscard]] uint32_t _vrkcontrolUdbDateTemplate(vrkucoreData* pucoreData, vrktask* ptaskEcs,
                                                  const ochar* pcharDateDelim);
[[nodiscard]] uint32_t _vrkcontrolUdbTimeTemplate(vrkucoreData* pucoreData, vrktask* ptaskEcs,
                                                  const ochar* pcharTimeDelim);
[[nodiscard]] uint32_t _vrkcontrolUdbTimestampTemplate(vrkucoreData* pucoreData, vrktask* ptaskEcs,
                                                       const ochar* pcharDateDelim, const ochar* pcharTimeDelim);

// Conversion descriptors (vrkctrlu_coredata.cpp).
uint32_t vrkcontrolUdbCreateCoreData(vrkcontrol* pcontrol, vrktask* ptaskSelect);
uint32_t _vrkcontrolUdbCreateEcsCoreData(vrkcontrol* pcontrol, vrktask* ptaskEcs, int boFirst);
uint32_t _vrkcontrolUdbOpenConverters(vrkucoreData* pucoreData);
uint32_t vrkcontrolUdbInsertProEpilogue(vrkcontrol* pcontrol, vrktask* ptaskSelect);

// Says once, with VRK0000I, each option of the control file below the GLOBAL
// task that parses and changes nothing in this build.
void _vrkcontrolSayNoEffect(vrktask* ptaskGlobal);
