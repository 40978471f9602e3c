// Entry points of subsystems that this build does not have yet: the backup
// image reader and the IXF format. Each is
// defined in pending.cpp, where a comment names the module that replaces it;
// called, it says that it is not available in this build and fails, so a run
// that needs it ends with exit status 8. The declarations move to the headers
// of those modules as they land.
#pragma once

#include <cstdint>

struct vrktask;

// The failure word of an entry point that this build lacks (severity 2).
constexpr uint32_t PENDING_RC_NOT_AVAILABLE = 0x0124A0FF;

// ---------------------------------------------------------------------------
// Backup image reader and IXF format, as the control step reaches them.

struct ochaine;
struct ostack;

// The catalog of a backup image (replaced by vrk3sysibm's backup loader).
ochaine* sysibmLoadBackupCatalog(vrktask* ptaskGlobal, vrktask* ptaskBackupCat, ostack* pstackTables,
                                 ostack* pstackTablespaces, int boWholeDatabase, uint32_t* prc);
// A partition's backup handle and its partition (replaced by vrkbk).
void* vrkbkCreateExtended(vrktask* ptaskBackup, int32_t iPartition, uint32_t* prc);
int32_t vrkbkGetPartition(const void* pbk);
// The IXF header records and pseudo columns of a SELECT (replaced by vrkucixf).
uint32_t vrkucixfWriteHeader(vrktask* ptaskSelect);
uint32_t vrkucixfAddVirtualCol(vrktask* ptaskSelect);

// The table of those entries that the program gives the control step.
struct vrkcontrolServices;
extern const vrkcontrolServices gcontrolServicesPending;
