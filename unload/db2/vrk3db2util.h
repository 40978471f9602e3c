// Subsystem db2/ — DB2 client services: connections, directory, configuration,
// partitions. Uses config, net, task, the DB2 client library.
//
// DB2 client services: the CLI connection (global or on a caller's handle
// pair) with DB2's diagnostics as VRKU306E lines, the database path and
// subdirectory from the database directories, the partitions of the instance
// from its db2nodes.cfg, the database configuration holder of a run, the
// authorities of the run's user, the quiesce and lock of a table's
// tablespaces (directly or through the quiesce server process), and the
// partitioning of output rows by a target table's partitioning map.
// Runs in the main process before any fork, except the connect operations,
// the quiesce requests and the partition of a row, which table-part threads
// and the quiesce server use on handle pairs and key records of their own.
#pragma once

#include "db2api.h"
#include "db2cli.h"

#include <cstdint>
#include <sys/types.h>

struct ochaine;
struct ochar;
struct obf;
struct omsgsMessage;
struct sqlca;
struct vrktask;
struct SYSTABLES;
struct VRKCOL;
struct VRKNODE;

// Return-code words of the module (module 0x0280, severity 2).
constexpr uint32_t DB2UTIL_RC_REGISTER = 0x0280A001;  // the unload registration was refused
constexpr uint32_t DB2UTIL_RC_QUIESCE = 0x0280A002;   // the quiesce was refused
constexpr uint32_t DB2UTIL_RC_CONNECT = 0x0280A003;   // connect failed twice
constexpr uint32_t DB2UTIL_RC_ENV = 0x0280A004;       // no environment handle
constexpr uint32_t DB2UTIL_RC_DBC = 0x0280A005;       // no connection handle
constexpr uint32_t DB2UTIL_RC_AUTH = 0x0280A006;      // authorities unreadable, or no connect authority
constexpr uint32_t DB2UTIL_RC_NOT_FOUND = 0x0280A007; // directory or entry missing, file unreadable
constexpr uint32_t DB2UTIL_RC_NODE = 0x0280A008;      // the partition was refused as the connection's node
constexpr uint32_t DB2UTIL_RC_DIRECTORY = 0x0280A009; // directory scan failed otherwise
constexpr uint32_t DB2UTIL_RC_PARTINFO = 0x0280A00A;  // no partitioning information of the target table
constexpr uint32_t DB2UTIL_RC_ROWPART = 0x0280A00B;   // DB2 refused the partition of a row
constexpr uint32_t DB2UTIL_RC_MEMORY = 0x0280A00C;
constexpr uint32_t DB2UTIL_RC_DBCFG = 0x0280A00D;          // attach or configuration read failed
constexpr uint32_t DB2UTIL_RC_KEYTYPE = 0x0280A00F;        // a key column of a type DB2 cannot partition on
constexpr uint32_t DB2UTIL_RC_LOCK_AUTH = 0x0280A010;      // LOCK YES without the authority to lock
constexpr uint32_t DB2UTIL_RC_SERVER_QUEUE = 0x0280A011;   // the quiesce server made no queue
constexpr uint32_t DB2UTIL_RC_SERVER_SIGNAL = 0x0280A012;  // the quiesce server ended on a signal
constexpr uint32_t DB2UTIL_RC_NO_SERVER = 0x02809001;      // no quiesce server to stop at an interrupt
constexpr uint32_t DB2UTIL_RC_DISCONNECT = 0x02809002;     // the disconnect failed (a warning: the work is done)
constexpr uint32_t DB2UTIL_RC_SERVER_FORK = 0x0280C002;    // the quiesce server could not be forked
constexpr uint32_t DB2UTIL_RC_SERVER_START = 0x0280C003;   // the quiesce server did not come up
constexpr uint32_t DB2UTIL_RC_SERVER_MESSAGE = 0x0280C004; // a request or its answer was not carried

// ---------------------------------------------------------------------------
// CLI session.

// The global connection of the process: both 0 while none is open.
extern SQLHENV ghenv;
extern SQLHDBC ghdbc;

// 0 when a CLI environment handle can be allocated (it is freed at once),
// else DB2UTIL_RC_ENV. Called right after DB2INSTANCE is set.
[[nodiscard]] uint32_t db2utilVerifyInstance();

// The partition of a connect that names none: the client's default one.
constexpr int DB2UTIL_ANY_NODE = -1;

// Flags of db2utilConnect.
// Character values arrive without a terminating NUL (the environment's
// OUTPUT_NTS off); it takes effect on a new pair only.
constexpr uint32_t DB2UTIL_CONNECT_RAW_TEXT = 0x1;

// The one way the program connects to DB2. An open pair (environment handle
// not 0) is kept while it answers for the database (the name compared byte
// for byte) and, with a partition asked, is on that partition; else it is
// closed and a new pair connects. A pair the server lost is freed without a
// message. With a user name the user and the password go to DB2, without one
// neither does (the process's identity counts). A failed connect is retried
// once a second later; a second failure prints VRKU309E and DB2's
// diagnostics. 0, DB2UTIL_RC_CONNECT, DB2UTIL_RC_ENV (VRKU307E),
// DB2UTIL_RC_DBC (VRKU308E) or DB2UTIL_RC_NODE (the partition refused);
// every failure leaves both handles at 0.
[[nodiscard]] uint32_t db2utilConnect(const char* pzcDatabase, const char* pzcUser, const char* pzcPassword,
                                      int iPartition, uint32_t ulFlags, SQLHENV* phenv, SQLHDBC* phdbc);

// Disconnects and frees the pair, then sets both handles to 0; a failed
// disconnect prints VRKU310E with the diagnostics and still frees. Nothing
// happens with an environment handle of 0. 0, or DB2UTIL_RC_DISCONNECT after
// a failed disconnect, which the caller keeps in its word: whatever the
// connection did is done, but the failure is not a success.
uint32_t db2utilDisconnect(SQLHENV* phenv, SQLHDBC* phdbc);

// Prints one VRKU306E per diagnostic record of the handle, only when the
// failed call returned SQL_ERROR.
void db2utilGetHandleInfo(SQLSMALLINT sHandleType, SQLHANDLE handle, SQLRETURN rc);

// ---------------------------------------------------------------------------
// Database directory and database path.

// Attempts at reading a local database directory file whose integrity stamp
// does not match (DB2 may be writing it), and the largest such file taken.
constexpr int DB2UTIL_DBDIR_ATTEMPTS = 5;
constexpr int64_t DB2UTIL_DBDIR_MAX_SIZE = 16 * 1024 * 1024;

// Database path (the drive of the entry, cut at its first blank) and the
// database name behind a name or alias (8 bytes blank-padded, then a NUL),
// from the system database directory. New strings (free()). 0, or a
// return-code word after VRKU312E.
[[nodiscard]] uint32_t db2utilGetDBPath(const char* pzcName, char** ppzcPath, char** ppzcDatabase);

// Subdirectory of the database on a partition, through DB2's scan of the
// local database directory on the path with DB2NODE set to the partition
// (it stays set). New string. 0, or a return-code word after VRKU312E.
[[nodiscard]] uint32_t db2utilGetDBDrive(const char* pzcDatabase, const char* pzcPath, int iPartition,
                                         char** ppzcSubDir);

// Subdirectory of the database from the node directory's file
// sqldbdir/sqldbdir (the directory ends with "/"). 0 with none when the file
// does not list the database; else a return-code word after VRKU312E.
[[nodiscard]] uint32_t db2utilGetLocalDBDriveFromFile(const char* pzcDatabase, const ochar* pocharNodeDir,
                                                      char** ppzcSubDir, const ochar* pocharHost);

// The same file read from another host through its daemon, as the instance
// owner.
[[nodiscard]] uint32_t db2utilGetRemoteDBDriveFromFile(const char* pzcDatabase, const ochar* pocharNodeDir,
                                                       char** ppzcSubDir, const ochar* pocharHost,
                                                       const ochar* pocharOwner);

// ---------------------------------------------------------------------------
// Partitions of the instance.

// Flags of a node entry.
constexpr uint16_t DB2UTIL_NODE_LOCAL = 0x1;
constexpr uint16_t DB2UTIL_NODE_REMOTE = 0x2;
constexpr uint16_t DB2UTIL_NODE_FILLED = 0x4;
constexpr uint16_t DB2UTIL_NODE_NOCFG = 0x8;

// Partition numbers run from 0 to DB2UTIL_NODES_MAX - 1.
constexpr int DB2UTIL_NODES_MAX = 1000;
constexpr int DB2UTIL_HOST_SIZE = 104;
constexpr int DB2UTIL_NETNAME_SIZE = 102;

// One partition, in an array indexed by partition number (memory only).
struct db2utilNodeEntry
{
    int32_t iPartition;                   // -1 for a slot no line fills
    char acHost[DB2UTIL_HOST_SIZE];       // short name, NUL-terminated
    uint32_t ulPort;                      // 0 when the line gives none
    char acNetName[DB2UTIL_NETNAME_SIZE]; // empty when the line gives none
    uint16_t usFlags;
};
constexpr int DB2_NODE_ENTRY_SIZE = static_cast<int>(sizeof(db2utilNodeEntry));
static_assert(sizeof(db2utilNodeEntry) == 216);

// Entries of the instance from <home>/sqllib/db2nodes.cfg, the home taken
// from the configuration key insthomes; a new block (free()) of *piCount
// entries. Without the file: one local entry, partition 0. None and count 0
// after VRKU316E or VRKU317E, or when the file cannot be read or holds a line
// out of its bounds (the caller prints VRKU385E).
db2utilNodeEntry* db2utilGetNodesFromCfg(const char* pzcInstance, int* piCount);

// Entries for the partitions of a bit set (not empty), all on this host. None
// when memory fails (count untouched).
db2utilNodeEntry* db2utilGetNodesFromPart(obf* pbfParts, int* piCount);

// Marks every filled entry local when its host is that of the given
// partition's entry, else remote.
void db2utilSetNodesLoc(db2utilNodeEntry* pentries, int iCount, int iPartition);

// ---------------------------------------------------------------------------
// Database configuration holder.

// Items of the holder: a 16-bit value each, in the machine's byte order.
constexpr int DB2UTIL_NBITEMCFG = 3;
constexpr int DB2UTIL_CFG_CODEPAGE = 0;
constexpr int DB2UTIL_CFG_TERRITORY = 1;
constexpr int DB2UTIL_CFG_RELEASE = 2;

// The holder: one block that the DBCFG atom frees whole; a cell pointer is
// none until its item is set (or read from the database).
struct db2utilDBCfg
{
    unsigned char* apucItem[DB2UTIL_NBITEMCFG];
    unsigned char aucCell[DB2UTIL_NBITEMCFG][2];
};

// Adds the DBCFG atom to the task unless the task or an owner has one: read
// from the database (flag set; DBNAME and INSTANCE_NAME, USERNAME and PASS
// when present) or empty. 0, DB2UTIL_RC_MEMORY or DB2UTIL_RC_DBCFG.
[[nodiscard]] uint32_t db2utilCreateDBCfg(vrktask* ptask, int boFromDatabase);

// Copies the 2 bytes into the item's cell.
void db2utilSetDBCfgItem(vrktask* ptask, int iIdItem, const void* pvValue);

// The item's 2-byte cell, or none for an item never set.
const unsigned char* db2utilGetDBCfgItem(vrktask* ptask, int iIdItem);

// ---------------------------------------------------------------------------
// Authorisations and unload registration. The two wrappers act on the
// calling thread's current DB2 connection; the table name is the delimited,
// qualified form that _db2utilQualifiedName builds.

// Quiesces the tablespaces of the table in the mode (SQLU_QUIESCEMODE_SHARE
// or _RESET). 0, or DB2UTIL_RC_QUIESCE after VRKU314E and DB2's text.
[[nodiscard]] uint32_t db2utilQuiesce(const char* pzcTable, int32_t iMode);

// Registers the unload of the table (SQLU_UNLOAD_INITIAL, _COMPLETE or
// _ABORTED). 0, or DB2UTIL_RC_REGISTER after VRKU314E and DB2's text.
[[nodiscard]] uint32_t db2utilRegisterUnload(const char* pzcTable, int32_t iAction);

// Checks the authorities of the global connection's user: connect (or
// system control) is needed; without system control, maintenance or load
// the user may not lock, and unless promoted the installation default of LOCK
// (the PARMLIB task's) becomes NO. Then every UNLOAD below GLOBAL that reads
// no backup: QUIESCE or LOCK YES sets *pboNeedServer, LOCK YES without the
// authority gives VRKU453E. 0, DB2UTIL_RC_AUTH or DB2UTIL_RC_LOCK_AUTH.
[[nodiscard]] uint32_t db2utilGetAuthorizations(const char* pzcDatabase, const char* pzcUser, vrktask* ptaskGlobal,
                                                int boPromote, int* pboNeedServer);

// ---------------------------------------------------------------------------
// Quiesce and lock of a table's tablespaces around the unload of one table
// part, and the quiesce server process that makes them for the whole run when
// DB2SERVER is YES and resets them all when the run ends early.

// The server of a run: made in the main process before any fork, inherited
// by every child (private record, vrk3db2util_int.h).
struct db2utilDB2Center;

// QUIESCE YES takes a quiesce point; LOCK YES keeps the tablespaces quiesced
// until db2utilResetQuiesce. Through the server when DB2SERVER is YES and
// either option is, else directly on a connection to the partition that the
// caller's handle pair receives (an open pair is closed first; the caller
// owns and closes it). A start that fails leaves nothing quiesced. Tables of
// the creator SYSIBM are never quiesced. 0 or a return-code word; within a
// process the caller lets one thread at a time call it.
[[nodiscard]] uint32_t db2utilQuiesceLock(vrktask* ptask, int iPartition, const ochar* pocharTable,
                                          const ochar* pocharCreator, db2utilDB2Center* pcenter, SQLHENV* phenv,
                                          SQLHDBC* phdbc);

// Ends the unload of the part: releases what db2utilQuiesceLock kept, on the
// connection it opened (direct path) or through the server. 0 or a
// return-code word.
[[nodiscard]] uint32_t db2utilResetQuiesce(vrktask* ptask, int iPartition, const ochar* pocharTable,
                                           const ochar* pocharCreator, db2utilDB2Center* pcenter);

// Forks the quiesce server when DB2SERVER is YES and waits (bounded) until
// its queue exists. None with *pulRc 0 when the option is off; none with
// DB2UTIL_RC_SERVER_FORK, DB2UTIL_RC_SERVER_START or the TOPZAL check's word
// after a failure (VRKU359E for a server that did not come up).
db2utilDB2Center* db2utilStartDB2Server(vrktask* ptask, uint32_t* pulRc);

// Stops the server (it first resets every quiesce still held), waits for it
// and destroys the record; none is accepted. 0, the server's own code, or
// DB2UTIL_RC_SERVER_SIGNAL after VRKU368E.
[[nodiscard]] uint32_t db2utilStopDB2Server(db2utilDB2Center* pcenter, vrktask* ptask);

// End procedure of the message module, run in its server process: learns the
// quiesce server from its user record and, after an interrupt, makes it reset
// every quiesce it holds and stop (FORCE STOP). 0 or a return-code word;
// DB2UTIL_RC_NO_SERVER when no server runs.
[[nodiscard]] int db2utilEndingProcDB2Server(omsgsMessage* pmsg);

// ---------------------------------------------------------------------------
// Partitioning of output rows by a target table: the partition map (from DB2
// for a target table, or made from explicit keys and partitions), the
// partitioning-key record that prepares each row's key values for DB2, the
// partition of a row, and the header of an output file of one partition.

// Kinds of target (TARGET atom).
constexpr uint32_t DB2UTIL_TARGET_TABLE = 0xE3C2D3; // "TBL"
constexpr uint32_t DB2UTIL_TARGET_KEYS = 0xD2C5E8;  // "KEY"

struct db2utilPartMap
{
    struct sqlupi sqlupi; // as sqlggtpi fills it
    uint32_t ulKind;      // DB2UTIL_TARGET_*
    int32_t iNbTargetPart;
    uint16_t usCtryCode;
    uint16_t ccsidSbcs;
    uint16_t ccsidMixed; // code page of the key values handed to DB2
    uint16_t ccsidDbcs;
    ochar* pcharDbcsBlank;        // one blank in the database's DBCS CCSID
    SYSTABLES* psysTable;         // the target table, table kind only
    uint32_t* pulKeyNumbers;      // per key: COLNO + 1, or the select-list number
    const ochar** ppcharKeyNames; // per key: its name (not owned)
    uint32_t boReplicated;        // PARTITION_MODE 'R'
};

// Source of a key value in the input row.
constexpr uint32_t DB2UTIL_KEY_COLUMN = 0;
constexpr uint32_t DB2UTIL_KEY_EXPRESSION = 1; // {u16 length, u8 null flag, data}
constexpr uint32_t DB2UTIL_KEY_CONSTANT = 2;

// Offsets count from the start of the unload unit's input row. Values,
// lengths, buffers and the work string are rewritten for every row, so
// threads that may run at the same time use records of their own.
struct db2utilPartKey
{
    db2utilPartMap* pmap; // not owned
    uint16_t usCount;
    uint32_t* pulValueOffsets;
    uint32_t* pulNullOffsets; // 0: the key cannot be NULL
    uint16_t* pusLengths;
    unsigned char** ppucValues;
    uint16_t* pusConstLengths;
    const unsigned char** ppucConstValues;
    unsigned char** ppucBuffers;
    uint32_t* pulBufferSizes;
    ochar* pcharWork; // code-page conversion of a key value
    uint32_t* pulKinds;
};

// What the partitioning code reads of a column descriptor and of a constant
// of the SELECT language. The module that owns those records registers the
// reader at its start; none registered is a programming error.
struct db2utilColumnView
{
    const ochar* pcharName;
    int32_t iNumero;
    uint32_t ulType; // internal type id in the low byte; output columns: binary 0x200, packed 0x400
    uint32_t ulSubType;
    int32_t iLength;
    uint16_t usFlags; // NULL 0x400
    uint16_t usCcsid;
};
constexpr uint32_t DB2UTIL_COL_BINARY = 0x200;
constexpr uint32_t DB2UTIL_COL_PACKED = 0x400;
constexpr uint16_t DB2UTIL_COL_NULL = 0x400;

struct db2utilColumnOps
{
    void (*procView)(const VRKCOL* pcol, db2utilColumnView* pview);
    // The value bytes of a constant expression (none for NULL).
    const void* (*procConstant)(const VRKNODE* pnode);
};
void db2utilRegisterColumnOps(const db2utilColumnOps* pops);

// The catalog query of one table (creator, name, connection); the catalog
// module registers it. None with *pulRc set on failure.
typedef SYSTABLES* (*db2utilGetTableProc)(const ochar* pcharCreator, const ochar* pcharName, SQLHDBC hdbc,
                                          uint32_t* pulRc);
void db2utilRegisterTableReader(db2utilGetTableProc procGetTable);

// A zeroed map whose kind is the task's TARGET (none: kind 0). None with
// DB2UTIL_RC_MEMORY.
db2utilPartMap* db2utilCreatePartMap(vrktask* ptaskSelect, uint32_t* pulRc);

// Fills the map by its kind, counts the distinct target partitions, sets
// their bits and resizes the set to the largest partition + 1 bits. 0 or a
// return-code word (VRKU373E, VRKU376E; VRKU379I for a single partition).
[[nodiscard]] uint32_t db2utilGetPartMap(vrktask* ptaskSelect, db2utilPartMap* pmap, obf* pbfParts);

void db2utilDestroyPartMap(db2utilPartMap* pmap);

// A record for the map's keys, arrays zeroed; none when the map has no key.
// DB2UTIL_RC_MEMORY when an allocation fails (the record as far as it got).
db2utilPartKey* db2utilCreatePartKey(db2utilPartMap* pmap, uint32_t* pulRc);

// Where each key lies in the input row: explicit keys from the input row's
// definitions (one per key, in key order: type code in the low byte, 0x0800
// for a nullable column, whose indicator byte follows its value; a constant
// expression, 0x30, carries its expression node in pData), a target table
// from its catalog record. Buffers are sized for the longest form a key takes
// after its code-page conversion. 0 or DB2UTIL_RC_MEMORY.
[[nodiscard]] uint32_t db2utilGetPartKey(db2utilPartKey* pkey, int iCount, const struct orowColDef* pcolDefs);

void db2utilDestroyPartKey(db2utilPartKey* pkey);

// The partition that DB2 gives the row (pucRow: start of the input row) in
// the target; a one-partition target answers without DB2. No allocation
// unless the code pages differ. 0, DB2UTIL_RC_ROWPART after VRKU374E, or
// DB2UTIL_RC_MEMORY after VRK0666F when a key's conversion runs out of memory.
[[nodiscard]] uint32_t db2utilGetRowPartNumber(const unsigned char* pucRow, db2utilPartKey* pkey, int16_t* psPartition);

// The header of an output file of one partition, in the map's mixed CCSID:
// partition, map, key count and a line per key, between "===PDB===" lines.
// Without a map one is made from the partitions of the instance (NODES) and
// the first output column; a negative partition then means the first local
// one. The text, or none with DB2UTIL_RC_MEMORY after VRK0666F or
// DB2UTIL_RC_KEYTYPE.
ochar* db2utilHeader(db2utilPartMap* pmap, vrktask* ptaskSelect, int iPartition, int32_t iFormat, uint32_t* pulRc);
// True when an ASC file of the SELECT carries such a header: a database of
// release 9 on an instance of its own partitions.
bool db2utilAscHeaderWanted(vrktask* ptaskSelect);
