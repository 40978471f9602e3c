// Subsystem catalog/ — the catalog of tablespaces, tables and columns, through
// SQL. Uses config, db2, net, storage, task.
//
// Catalog loaders: the catalog of a live database or of a backup image, and
// the default values that a table's packed descriptor holds.
#pragma once

#include <cstdint>

struct ochar;
struct SYSTABLES;
struct SYSCOLUMNS;

// A new string holding the column's default value as the table's packed
// descriptor stores it; none when there is no descriptor or no default.
ochar* sysibmGetDefaultValue(SYSTABLES* ptable, SYSCOLUMNS* pcolumn);

struct ochaine;

// The catalog of a live database for the expansion of tablespace and database
// unloads: the named tablespace (any kind) or, without a name, every user
// tablespace, each with its TABLES_CHILD chain of tables of TYPE 'T', each
// table with its COLUMNS_CHILD chain of columns. Connects ghenv/ghdbc to the
// database (user and password when given). Every tablespace record carries a
// copy of the database name in DBNAME. A chain given by the caller is filled
// and passes to this function. None when the connection or the tablespace
// query fails (the chain destroyed, *prc its code). A failing table or column
// load leaves *prc set and the chain is returned; every tablespace of it has
// a TABLES_CHILD chain then, empty for those not loaded.
ochaine* sysibmGetTablespace(const ochar* pcharDatabase, const ochar* pcharTablespace, const ochar* pcharUser,
                             const ochar* pcharPassword, ochaine* pchaine, uint32_t* prc);

// Connects as sysibmGetTablespace does, then sqlcatGetTSFromTB on ghdbc.
[[nodiscard]] uint32_t sysibmGetTSFromTB(const ochar* pcharCreator, const ochar* pcharName, const ochar* pcharUser,
                                         const ochar* pcharPassword, const ochar* pcharDatabase, ochar** ppcharTbs,
                                         char* pcType);

void sysibmColOchainePrintServices(ochaine* pchaine, void* precord, void* pTarget, int iIndent);

struct obf;
struct olist;
struct vrktask;

// The backup catalog's loader shares module 0x0118 (vrkbkcat.h: 0x0118A002,
// 0x0118A004, 0x0118A005): a new code takes a number neither uses.
constexpr uint32_t SYSIBM_RC_NO_CONTAINER = 0x0118A001;
constexpr uint32_t SYSIBM_RC_PART_SKIPPED = 0x0118A006; // an asked partition cannot be read: its rows would be lost

// The descriptors (ficcontTBS) of the tablespace on each partition of the bit
// set (the task's PART when none is given) where its database and the
// tablespace were found, in partition order; none when there is none. The
// remote partitions are reached through their hosts' daemons (a daemon that
// does not answer skips its partition after VRKU343E and
// SYSIBM_RC_PART_SKIPPED). *prc: 0, the code of the failing directory look-up
// (the partitions after it are not read), or SYSIBM_RC_NO_CONTAINER after
// VRKU343E when no partition holds the tablespace.
olist* sysibmGetContainers(vrktask* ptask, const ochar* pcharTbs, obf* pbfParts, uint32_t* prc);
