// The catalog of a backup image: the rows of SYSIBM.SYSTABLES, SYSCOLUMNS,
// (for a selection by tablespace) SYSTABLESPACES and (for columns of distinct
// types) SYSDATATYPES read from their own pages in the image and turned into
// catalog records, with the database code page and release taken from the
// image's media header. No DB2 server is asked.
//
// Each catalog table is read through an access object over the image, its
// rows decoded with the table's own descriptor; the table and column loaders
// run as two threads over one backup handle and tell the reader when all
// asked for is in, so that it stops early.
#pragma once

#include "ofail.h"

#include <cstdint>

struct ochaine;
struct ostack;
struct pbk;
struct vrktask;

// Return-code words of the loaders (0x0118, the catalog of a backup). The
// catalog loaders of vrk3sysibm.h share the module: 0x0118A001, 0x0118A006.
constexpr uint32_t VRKBKCAT_RC_ALL_FOUND = 0x01189001; // every asked table found; never leaves the loader
constexpr uint32_t VRKBKCAT_RC_MEMORY = 0x0118A002;    // memory exhausted (after VRK0666F)
// A catalog row does not fit its descriptor (VRKU347E); damaged input.
constexpr uint32_t VRKBKCAT_RC_DAMAGED = orcDamagedCode(0x01180000, 3);
constexpr uint32_t VRKBKCAT_RC_COLUMNS = 0x0118A004; // an asked table lacks columns (VRKU184E before)
// A column of an asked table is of a distinct type that the image's
// SYSDATATYPES does not give a source type this system reads (after VRKU184E).
constexpr uint32_t VRKBKCAT_RC_UNSUPPORTED = 0x0118A005;

// The catalog of the image that the BACKUPCAT task names: table pairs (name,
// creator strings from the bottom), tablespace pairs (database, tablespace),
// or the whole database. Creates the configuration holder of ptaskGlobal with
// the image's code page and release, and makes that code page the database
// CCSID of the code-page service. The chain of SYSTABLES records, each with
// its column chain sorted by COLNO, belongs to the caller (destroying the
// chain releases the records); none with *prc the failure. Found pairs come
// back as none in both entries (their strings released).
ochaine* sysibmLoadBackupCatalog(vrktask* ptaskGlobal, vrktask* ptaskBackupCat, ostack* pstackTables,
                                 ostack* pstackTablespaces, int boWholeDatabase, uint32_t* prc);

// One pass over an open handle: SYSTABLES and SYSCOLUMNS, with the table pairs
// or (none) every user table outside SYSCATSPACE. *prc 0 or the failure; the
// chain is none only when nothing could be started.
ochaine* sysibmLoadCatalogFromBackup(pbk* pbk, ostack* pstackTables, uint32_t* prc);

// SYSTABLESPACES first for the tablespace ids, then the tables of those
// tablespaces (further restricted by the table pairs when given); a DMS
// catalog tablespace is read twice, through a second handle on ptaskBackupCat.
ochaine* sysibmLoadCatalogFromBackupWithTs(pbk* pbk, vrktask* ptaskBackupCat, ostack* pstackTables,
                                           ostack* pstackTablespaces, uint32_t* prc);
