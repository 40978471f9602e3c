// DB2 administrative API as this system calls it: the SQLCA, the database
// directory scan, instance attach, database configuration, authorisations,
// quiesce and unload registration, partitioning information and the partition
// of a row. The records are in-memory call records, not file formats. The
// calls take no connection: they act on the calling thread's current
// connection (the last one it connected through the CLI).
#pragma once

#include <cstdint>

extern "C" {

typedef int SQL_API_RC;

// Communication area filled by every call; sqlcode 0 is success, a negative
// value an error, a positive one a warning.
struct sqlca
{
    char sqlcaid[8];
    int32_t sqlcabc;
    int32_t sqlcode;
    int16_t sqlerrml;
    char sqlerrmc[70];
    char sqlerrp[8];
    int32_t sqlerrd[6];
    char sqlwarn[11];
    char sqlstate[5];
};

// Formats the message of an SQLCA into pBuffer (at most BufferSize bytes, NUL
// included), breaking lines at LineWidth characters (0: no breaks). The text
// ends with a line end. Returns the length written without the NUL, or a
// negative value when there is nothing to format or the arguments are bad.
SQL_API_RC sqlgintp(int16_t BufferSize, int16_t LineWidth, struct sqlca* pSqlca, char* pBuffer);

// ---- Database directory ----------------------------------------------------

#define SQL_ALIAS_SZ 8
#define SQL_DBNAME_SZ 8
#define SQL_INAME_SZ 8
// Width of the drive (database path) field: our own choice, blank-padded.
#define SQL_DRIVE_SZ 215

// Entry types: '0' a database of this instance in the system directory; '2' a
// database in a local directory (our reading of the local directory's kind).
#define SQL_INDIRECT '0'
#define SQL_HOME '2'

// One directory entry; text fields are blank-padded, not NUL-terminated.
struct sqledinfo
{
    char alias[SQL_ALIAS_SZ];
    char dbname[SQL_DBNAME_SZ];
    char drive[SQL_DRIVE_SZ];
    char intname[SQL_INAME_SZ];
    char type;
    uint16_t nodenum;
};

// Opens a scan of the system database directory (PathLen 0, no path) or of
// the local database directory on pPath. Errors: -1031 no such directory.
SQL_API_RC sqlgdosd(uint16_t PathLen, struct sqlca* pSqlca, uint16_t* pNumEntries, uint16_t* pHandle, char* pPath);
// Next entry of a scan; the record belongs to the scan and lives until it is
// closed. Past the last entry sqlcode is 1014 and *ppEntry is null.
SQL_API_RC sqlgdgne(uint16_t Handle, struct sqledinfo** ppEntry, struct sqlca* pSqlca);
SQL_API_RC sqlgdcls(uint16_t Handle, struct sqlca* pSqlca);

// ---- Instance attach --------------------------------------------------------

// Attaches the thread to an instance (null names with length 0: DB2INSTANCE and
// the identity of the process).
SQL_API_RC sqlgatin(uint16_t PasswordLen, uint16_t UserNameLen, uint16_t InstanceLen, struct sqlca* pSqlca,
                    char* pPassword, char* pUserName, char* pInstance);
SQL_API_RC sqlgdtin(struct sqlca* pSqlca);

// ---- Database configuration ------------------------------------------------

#define SQLF_DBTN_TERRITORY_CODE 100
#define SQLF_DBTN_CODEPAGE 101
#define SQLF_DBTN_RELEASE 102

// One item asked for: the token and where its value goes (2 bytes, in the
// machine's order, for the three tokens above).
struct sqlfupd
{
    uint16_t token;
    char* ptrvalue;
};

// Reads items of the configuration of the database named by its alias. Needs
// an attachment to the instance (sqlgatin).
SQL_API_RC sqlfxdb(char* pDbAlias, uint16_t NumItems, struct sqlfupd* pItemList, struct sqlca* pSqlca);

// ---- Authorisations ----------------------------------------------------------

// Authorities of the user of the current connection: one 16-bit flag each,
// non-zero when held. sql_authorizations_len is set to 42 by the caller.
struct sql_authorizations
{
    int16_t sql_authorizations_len;
    int16_t sql_sysadm_auth;
    int16_t sql_dbadm_auth;
    int16_t sql_reserved_6;
    int16_t sql_reserved_8;
    int16_t sql_connect_auth;
    int16_t sql_sysadm_grp_auth;
    int16_t sql_dbadm_grp_auth;
    int16_t sql_reserved_16;
    int16_t sql_reserved_18;
    int16_t sql_connect_grp_auth;
    int16_t sql_sysctrl_auth;
    int16_t sql_sysctrl_grp_auth;
    int16_t sql_sysmaint_auth;
    int16_t sql_sysmaint_grp_auth;
    int16_t sql_reserved_30;
    int16_t sql_reserved_32;
    int16_t sql_reserved_34;
    int16_t sql_reserved_36;
    int16_t sql_load_auth;
    int16_t sql_load_grp_auth;
};

SQL_API_RC sqluadau(struct sql_authorizations* pAuthorizations, struct sqlca* pSqlca);

// ---- Quiesce and unload registration ----------------------------------------

#define SQLU_QUIESCEMODE_SHARE 0
#define SQLU_QUIESCEMODE_RESET 9

#define SQLU_UNLOAD_INITIAL 0
#define SQLU_UNLOAD_COMPLETE 2
#define SQLU_UNLOAD_ABORTED 9

// Quiesces the tablespaces of a table ("creator"."name", or creator.name in
// upper case) for the user of the current connection, or resets one quiesce of
// that user. Quiesce state is held in the database and seen by every process;
// modes 1 (intent to update) and 2 (exclusive) are served too, and a quiesce of
// another user that excludes the asked one fails with -290.
SQL_API_RC sqluvqdp(char* pTableName, int32_t QuiesceMode, void* pReserved, struct sqlca* pSqlca);
// Registers the unload of a table: initial, complete or aborted.
SQL_API_RC sqluvtun(char* pTableName, int32_t Action, void* pReserved1, void* pReserved2, void* pReserved3,
                    struct sqlca* pSqlca);

// ---- Partitioning ------------------------------------------------------------

#define SQL_PDB_MAP_SIZE 4096
#define SQL_MAX_NUM_PART_KEYS 500

// Data format of the key values given to sqlggrpn: the form the calling code
// prepares (text dates and times, big-endian binary numbers, packed decimals).
#define SQL_PACKEDDECIMAL_DATAFORMAT 12

struct sqlpartkey
{
    uint16_t sqltype;
    uint16_t sqllen;
};

// Partitioning information of a table: the bucket-to-partition map and the
// types of the partitioning-key columns.
struct sqlupi
{
    uint16_t pmaplen;
    uint16_t pmap[SQL_PDB_MAP_SIZE];
    uint16_t sqld;
    struct sqlpartkey sqlpartkey[SQL_MAX_NUM_PART_KEYS];
};

// Partitioning information of a table of the current connection's database.
SQL_API_RC sqlggtpi(uint16_t TableNameLen, unsigned char* pTableName, struct sqlupi* pPartInfo, struct sqlca* pSqlca);

// Partition of a row from its key values. The hash that picks the map entry is
// the stand-in's own, as the test-database builder computes it: the CRC-32 of
// the keys' canonical texts (the manifest's forms) joined by tabs, modulo 4096.
// The server's own hash is not public, so a row goes where the builder puts
// it, not where a real server would.
SQL_API_RC sqlggrpn(uint16_t NumKeys, unsigned char** ppKeyValues, uint16_t* pKeyLengths, uint16_t TerritoryCode,
                    uint16_t CodePage, struct sqlupi* pPartInfo, int16_t* pMapIndex, int16_t* pPartNumber,
                    uint16_t CheckLevel, struct sqlca* pSqlca, uint16_t DataFormat, void* pReserved1, void* pReserved2);

} // extern "C"
