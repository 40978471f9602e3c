// Subsystem db2/ — DB2 client services: connections, directory, configuration,
// partitions. Uses task, net, the DB2 client library.
//
// DB2 client services: the CLI connection (global or on a caller's handle
// pair) with DB2's diagnostics as VRKU306E lines, the database path and
// subdirectory from the database directories, the partitions of the instance
// from its db2nodes.cfg, and the database configuration holder of a run.
// Runs in the main process before any fork, except the connect operations,
// which table-part threads and the quiesce server also use on handle pairs
// of their own.
#pragma once

#include "db2cli.h"

#include <cstdint>

struct ochar;
struct obf;
struct sqlca;
struct vrktask;

// Return-code words of the module (module 0x0280, severity 2).
constexpr uint32_t DB2UTIL_RC_CONNECT = 0x0280A003;   // connect failed twice
constexpr uint32_t DB2UTIL_RC_ENV = 0x0280A004;       // no environment handle
constexpr uint32_t DB2UTIL_RC_DBC = 0x0280A005;       // no connection handle
constexpr uint32_t DB2UTIL_RC_NOT_FOUND = 0x0280A007; // directory or entry missing, file unreadable
constexpr uint32_t DB2UTIL_RC_DIRECTORY = 0x0280A009; // directory scan failed otherwise
constexpr uint32_t DB2UTIL_RC_MEMORY = 0x0280A00C;
constexpr uint32_t DB2UTIL_RC_DBCFG = 0x0280A00D; // attach or configuration read failed

// ---------------------------------------------------------------------------
// CLI session.

// The global connection of the process: both 0 while none is open.
extern SQLHENV ghenv;
extern SQLHDBC ghdbc;

// 0 when a CLI environment handle can be allocated (it is freed at once),
// else DB2UTIL_RC_ENV. Called right after DB2INSTANCE is set.
uint32_t db2utilVerifyInstance();

// Connects the handle pair to the database; with a user name the user and
// the password go to DB2, without one neither does (the process's identity
// counts). An open pair (environment handle not 0) is kept as it is. A failed
// connect is retried once a second later; a second failure prints VRKU309E
// and DB2's diagnostics. 0, DB2UTIL_RC_CONNECT, DB2UTIL_RC_ENV or
// DB2UTIL_RC_DBC; every failure leaves both handles at 0.
uint32_t _db2utilConnect(const char* pzcDatabase, const char* pzcUser, const char* pzcPassword, SQLHENV* phenv,
                         SQLHDBC* phdbc);

// Keeps an open connection to the same database (the name compared byte for
// byte), else disconnects and connects to the asked one. 0 or the connect's
// return code.
uint32_t db2utilReconnect(const char* pzcDatabase, const char* pzcUser, const char* pzcPassword, SQLHENV* phenv,
                          SQLHDBC* phdbc);

// Disconnects and frees the pair, then sets both handles to 0; a failed
// disconnect prints VRKU310E with the diagnostics and still frees. Nothing
// happens with an environment handle of 0. Returns 0.
uint32_t db2utilDisconnect(SQLHENV* phenv, SQLHDBC* phdbc);

// Prints the message of an SQLCA filled by an administrative call as VRKU306E.
void _db2utilGetErrorInfo(struct sqlca* psqlca);

// Prints one VRKU306E per diagnostic record of the handle, only when the
// failed call returned SQL_ERROR.
void _db2utilGetHandleInfo(SQLSMALLINT sHandleType, SQLHANDLE handle, SQLRETURN rc);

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
uint32_t db2utilGetDBPath(const char* pzcName, char** ppzcPath, char** ppzcDatabase);

// Subdirectory of the database on a partition, through DB2's scan of the
// local database directory on the path with DB2NODE set to the partition
// (it stays set). New string. 0, or a return-code word after VRKU312E.
uint32_t db2utilGetDBDrive(const char* pzcDatabase, const char* pzcPath, int iPartition, char** ppzcSubDir);

// Subdirectory of the database from the node directory's file
// sqldbdir/sqldbdir (the directory ends with "/"). 0 with none when the file
// does not list the database; else a return-code word after VRKU312E.
uint32_t db2utilGetLocalDBDriveFromFile(const char* pzcDatabase, const ochar* pocharNodeDir, char** ppzcSubDir,
                                        const ochar* pocharHost);

// The same file read from another host through its daemon, as the instance
// owner.
uint32_t db2utilGetRemoteDBDriveFromFile(const char* pzcDatabase, const ochar* pocharNodeDir, char** ppzcSubDir,
                                         const ochar* pocharHost, const ochar* pocharOwner);

// Scan of the system directory (no path) or of the local directory on the
// path: the drive (or, with a path, the subdirectory) and the database name
// when asked. 0, DB2UTIL_RC_NOT_FOUND or DB2UTIL_RC_DIRECTORY; prints only
// the SQLCA.
uint32_t _db2utilGetDatabaseDir(const char* pzcName, const char* pzcPath, char** ppzcDrive, char** ppzcDatabase);

// One image of a local directory file. A stamp that differs from the file's
// last 4 bytes takes one attempt off and gives 0 while attempts are left (the
// caller reads again). 0 (subdirectory or none) or DB2UTIL_RC_NOT_FOUND.
uint32_t _db2utilReadDBDrive(const char* pzcDatabase, const unsigned char* pucImage, int64_t llSize,
                             const char* pzcFile, char** ppzcSubDir, int* piAttempts);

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
// partition's entry, else remote. 0.
uint32_t db2utilSetNodesLoc(db2utilNodeEntry* pentries, int iCount, int iPartition);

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
uint32_t db2utilCreateDBCfg(vrktask* ptask, int boFromDatabase);

// Attaches to the instance (retried once a second later), reads code page,
// territory and release of the database, detaches. A new holder (free()),
// or none after VRKU346E or VRKU313E. The password is never traced.
db2utilDBCfg* _db2utilGetDBCfg(const ochar* pocharDatabase, const ochar* pocharInstance, const ochar* pocharUser,
                               const ochar* pocharPassword);

// Copies the 2 bytes into the item's cell. 0.
uint32_t db2utilSetDBCfgItem(vrktask* ptask, int iIdItem, const void* pvValue);

// The item's 2-byte cell, or none for an item never set.
const unsigned char* db2utilGetDBCfgItem(vrktask* ptask, int iIdItem);

// ---------------------------------------------------------------------------
// Partition map of a TARGET and header of output split by partition (the
// partitioning services; the run step calls them for repartitioned output).

struct db2utilPartMap;

// A zeroed map whose kind is the task's TARGET value; none and 0x0280A00C
// without memory.
db2utilPartMap* db2utilCreatePartMap(vrktask* ptask, uint32_t* prc);
// Fills the map, sets the bit of every target partition in the set and
// resizes it to the largest partition number + 1 bits. 0 or a code.
uint32_t db2utilGetPartMap(vrktask* ptask, db2utilPartMap* pmap, obf* pbfParts);
// None accepted.
void db2utilDestroyPartMap(db2utilPartMap* pmap);
// The header lines of one partition's output, a new string the caller owns
// (the map, or the instance's partitions without one); none with *prc set.
ochar* db2utilHeader(db2utilPartMap* pmap, vrktask* ptask, int32_t iPartition, int32_t iFormat, uint32_t* prc);
