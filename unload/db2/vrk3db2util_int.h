// Private to the DB2 client services: option look-ups, the delimited names
// of quiesce requests, the connection to one partition, the records of the
// quiesce server and its queue, and the key-type rules that the partition map
// and the header share.
#pragma once

#include "vrk3db2util.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

// ---------------------------------------------------------------------------
// Options and names.

// True when the option (a keyword slot of gapnameTotalToken) seen from the
// task is YES.
bool _db2utilOptionYes(vrktask* ptask, int iToken);

// The text of an option seen from the task, NUL-terminated; none when absent.
const char* _db2utilOptionText(vrktask* ptask, int iToken);

// "creator"."name" with the delimiter of qualified names; a delimiter inside
// a name is doubled, so that no name can close its delimiters and change what
// DB2 is asked about.
std::string _db2utilQualifiedName(const char* pcCreator, size_t ulCreator, const char* pcName, size_t ulName);

// True for the creator SYSIBM (trailing blanks allowed): catalog tables are
// never quiesced.
bool _db2utilIsCatalogCreator(const char* pcCreator, size_t ulCreator);

// Direct paths of db2utilQuiesceLock and db2utilResetQuiesce.
[[nodiscard]] uint32_t _db2utilQuiesceLock(vrktask* ptask, int iPartition, const ochar* pocharTable,
                                           const ochar* pocharCreator, SQLHENV* phenv, SQLHDBC* phdbc);
[[nodiscard]] uint32_t _db2utilResetQuiesce(vrktask* ptask, int iPartition, const ochar* pocharTable,
                                            const ochar* pocharCreator);

// ---------------------------------------------------------------------------
// Quiesce server.

// Names travel in fields of DB2's longest name: NUL-padded, a name of the
// full width has no terminator.
constexpr size_t DB2UTIL_NAME_SIZE = 128;

// Actions of a request.
constexpr int32_t DB2UTIL_ACTION_QUIESCE = 1; // QUIESCE/LOCK
constexpr int32_t DB2UTIL_ACTION_RESET = 2;
constexpr int32_t DB2UTIL_ACTION_STOP = 3;
constexpr int32_t DB2UTIL_ACTION_FORCE_STOP = 4;

// A request on the queue: message type 1 (the long of msgsnd), then 404
// bytes of big-endian fields: action, requester's process id (the message
// type of its acknowledgement), partition, LOCK flag, QUIESCE flag, creator,
// table name and database name. An acknowledgement: message type the
// requester's id, then the 4-byte return code.
constexpr size_t DB2UTIL_REQUEST_BODY = 20 + 3 * DB2UTIL_NAME_SIZE;
constexpr size_t DB2UTIL_ACK_BODY = 4;
static_assert(DB2UTIL_REQUEST_BODY == 404);

// A request in memory; a held copy is an item of the server's chain.
struct db2utilQuiesceRequest
{
    db2utilQuiesceRequest* next;
    db2utilQuiesceRequest* prev;
    int32_t iAction;
    int32_t iPid;
    int32_t iPartition;
    int32_t iLock;
    int32_t iQuiesce;
    char acCreator[DB2UTIL_NAME_SIZE + 1]; // the last byte stays 0
    char acTable[DB2UTIL_NAME_SIZE + 1];
    char acDatabase[DB2UTIL_NAME_SIZE + 1];
};

void _db2utilEncodeRequest(const db2utilQuiesceRequest* preq, unsigned char* pucBody);
void _db2utilDecodeRequest(const unsigned char* pucBody, db2utilQuiesceRequest* preq);

// The user record that tells the message module's end procedure the server:
// 0, the server's process id and its queue id, big-endian.
constexpr size_t DB2UTIL_USER_RECORD = 12;

struct db2utilDB2Center
{
    char* pzcTopzal;      // installation directory (owned)
    pid_t pidServer;      // set by the parent after the fork and by the server
    int iMsgid;           // the server's queue, -1 until known
    ochaine* pchaineHeld; // copies of the QUIESCE/LOCK requests that succeeded
    int aiReadyPipe[2];   // the server writes its queue id (or -1 and errno) to its parent
};

// How long the main process waits for a new server to report its queue.
constexpr int DB2UTIL_SERVER_START_MS = 30000;

db2utilDB2Center* _db2utilCreateDB2Center(vrktask* ptask, const char* pzcTopzal, uint32_t* pulRc);
void _db2utilDestroyDB2Center(db2utilDB2Center* pcenter);

// The body of the forked server (an oforkProc over the record); its final code.
[[nodiscard]] int _db2utilDB2Center(void* pvCenter);

// Forks the body over a new record and waits, bounded, for the body's report
// of its queue: a body that ends first closes its end of the pipe and the
// wait ends with it (VRKU359E, DB2UTIL_RC_SERVER_START). The record, or none
// with the code set.
db2utilDB2Center* _db2utilStartServer(vrktask* ptask, int (*procBody)(void*), uint32_t* pulRc);

// Requests of a table part: the code the server acknowledges, or
// DB2UTIL_RC_SERVER_MESSAGE (after VRKU314E) when the request or its answer
// cannot travel, the server being gone; names longer than their fields give
// DB2UTIL_RC_QUIESCE after VRKU314E.
[[nodiscard]] uint32_t _db2utilPostQuiesceLockMessage(db2utilDB2Center* pcenter, pid_t pidRequester, vrktask* ptask,
                                                      int iPartition, const ochar* pocharTable,
                                                      const ochar* pocharCreator);
[[nodiscard]] uint32_t _db2utilPostQuiesceResetMessage(db2utilDB2Center* pcenter, pid_t pidRequester, vrktask* ptask,
                                                       int iPartition, const ochar* pocharTable,
                                                       const ochar* pocharCreator);

// Sends the request and, for QUIESCE/LOCK and RESET, waits for its
// acknowledgement. Every wait ends when the server process is gone. The
// acknowledged code, or DB2UTIL_RC_SERVER_MESSAGE.
[[nodiscard]] uint32_t _db2utilPostQuiesceMessage(int iMsgid, pid_t pidServer, const db2utilQuiesceRequest* preq);

// Sends the acknowledgement; its outcome is not used.
void _db2utilAcquitMessage(int iMsgid, pid_t pidRequester, uint32_t ulRc);

// What the server does for one request on its connection (opened when
// none is): 0 or a return-code word. A start that fails leaves nothing
// quiesced.
[[nodiscard]] uint32_t _db2utilQuiesceLockFromServer(const db2utilQuiesceRequest* preq, SQLHENV* phenv, SQLHDBC* phdbc);
[[nodiscard]] uint32_t _db2utilResetQuiesceFromServer(const db2utilQuiesceRequest* preq, SQLHENV* phenv,
                                                      SQLHDBC* phdbc);

// True while the process exists and has not ended: a zombie, which kill()
// still finds, has ended.
bool _db2utilProcessAlive(pid_t pid);

// ---------------------------------------------------------------------------
// Partitioning.

// The registered readers (asserted present).
const db2utilColumnOps* _db2utilColumnOps();

// The key type of a column: sqltype (plus 1 when nullable) and sqllen. 0, or
// DB2UTIL_RC_KEYTYPE after VRKU376E for a type DB2 cannot partition on.
[[nodiscard]] uint32_t _db2utilGetKeyType(const db2utilColumnView* pview, struct sqlpartkey* pkey);

// Position (from 1) and width of a key's field in an output record of the
// format: ASC fields by the output columns before it; other formats the key
// number and width 0.
void _db2utilGetKeyPos(int32_t iFormat, uint32_t ulKeyNumber, vrktask* ptaskSelect, int32_t* piPos, int32_t* piWidth);

// The map of a header without target: the partitions of the instance and
// the first output column as key. None with *pulRc set.
db2utilPartMap* _db2utilHeaderMap(vrktask* ptaskSelect, uint32_t* pulRc);

// Prints the message of an SQLCA filled by an administrative call as VRKU306E.
void _db2utilGetErrorInfo(struct sqlca* psqlca);

// Scan of the system directory (no path) or of the local directory on the
// path: the drive (or, with a path, the subdirectory) and the database name
// when asked. 0, DB2UTIL_RC_NOT_FOUND or DB2UTIL_RC_DIRECTORY; prints only
// the SQLCA.
[[nodiscard]] uint32_t _db2utilGetDatabaseDir(const char* pzcName, const char* pzcPath, char** ppzcDrive,
                                              char** ppzcDatabase);

// One image of a local directory file. A stamp that differs from the file's
// last 4 bytes takes one attempt off and gives 0 while attempts are left (the
// caller reads again). 0 (subdirectory or none) or DB2UTIL_RC_NOT_FOUND.
[[nodiscard]] uint32_t _db2utilReadDBDrive(const char* pzcDatabase, const unsigned char* pucImage, int64_t llSize,
                                           const char* pzcFile, char** ppzcSubDir, int* piAttempts);

// Attaches to the instance (retried once a second later), reads code page,
// territory and release of the database, detaches. A new holder (free()),
// or none after VRKU346E or VRKU313E. The password is never traced.
db2utilDBCfg* _db2utilGetDBCfg(const ochar* pocharDatabase, const ochar* pocharInstance, const ochar* pocharUser,
                               const ochar* pocharPassword);
