// Private to the catalog loaders of a backup image: the loader context, the
// row parsers and the merge of columns into their tables.
#pragma once

#include "vrkbkcat.h"

#include <cstdint>
#include <mutex>

struct ochar;
struct vrkts;
struct SYSTABLES;
struct SYSCOLUMNS;
struct SYSTABLESPACE;
struct Sysdatatypes;

// What the table and column loaders share to end the reading early: once
// every asked table is found and all their columns are in, the handle's
// VRKBK_F_CATALOG_TABLES_FOUND tells the reader to stop.
struct sysibmProgress
{
    std::mutex mutex;
    bool boTablesFound = false;
};

// One loader per catalog table.
struct sysibmLoader
{
    vrkts* pts;                // the catalog table's access object
    ochaine* pchaine;          // result records; made by the loader when none
    const ochar* pcharDbName;  // the handle's database name, or none
    ostack* pstackTables;      // table pairs (type pairs for SYSDATATYPES), or none
    ostack* pstackTbs;         // tablespace pairs, or none
    ostack* pstackTID;         // ids of the tablespaces found by name, or none
    uint32_t iRc;              // the loader's end: 0, or the failure
    pbk* pbkHandle;            // counts and flags of the early end
    sysibmProgress* pprogress; // none: no early end
};

// Page loops, as thread bodies (the context's address; they return none).
void* _sysibmLoadSystable(void* pvLoader);
void* _sysibmLoadSyscolumns(void* pvLoader);
void* _sysibmLoadSystablespaces(void* pvLoader);
void* _sysibmLoadSysdatatypes(void* pvLoader);

// Row parsers over a record of the catalog table's data page (its length at
// bytes 2-3, already checked against the page). None when the row is not
// selected; *prc then VRKBKCAT_RC_ALL_FOUND once every table pair is found,
// VRKBKCAT_RC_DAMAGED after VRKU347E, VRKBKCAT_RC_MEMORY.
SYSTABLES* _sysibmCreateSysTableFromRecord(sysibmLoader* ploader, const uint8_t* pRecord, uint32_t* prc);
SYSCOLUMNS* _sysibmCreateSysColumnsFromRecord(sysibmLoader* ploader, const uint8_t* pRecord, uint32_t* prc);
SYSTABLESPACE* _sysibmCreateSysTablespaceFromRecord(sysibmLoader* ploader, const uint8_t* pRecord, uint32_t* prc);
// A distinct type ('T') whose name and schema match a type pair (name,
// schema; released and blanked as found), or any with no pairs. Once every
// pair is found it raises the handle's VRKBK_F_CATALOG_TABLES_FOUND and the
// next row ends the loader with VRKBKCAT_RC_ALL_FOUND.
Sysdatatypes* _sysibmCreateSysDatatypeFromRecord(sysibmLoader* ploader, const uint8_t* pRecord, uint32_t* prc);

// Moves every column into its table's COLUMNS_CHILD (made on first use, pOwner
// set) and sorts each table's columns by COLNO; a column without a table stays.
// 0, or VRKBKCAT_RC_MEMORY after VRK0666F (a table may then lack columns).
[[nodiscard]] uint32_t _sysibmMergeTableColumn(ochaine* pchaineTables, ochaine* pchaineColumns);

// Whether a row's name and creator (bytes) match the pair: the name exactly,
// the creator alone or followed by up to 36 blanks.
bool _sysibmPairMatches(const ochar* pcharName, const ochar* pcharCreator, const uint8_t* pName, size_t ulName,
                        const uint8_t* pCreator, size_t ulCreator);
