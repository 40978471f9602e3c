// The control step: checks and prepares every UNLOAD of a request before any
// data is read. It collects the catalog, expands database and tablespace
// unloads into SELECTs, decides for each SELECT between reading the storage
// and letting DB2 run it, checks select lists, WHERE, ORDER BY, OUTPUT, TARGET,
// partitions and authorities, and gives every output column its sub-task with
// output type code and conversion descriptor. Runs in the main process, on one
// thread, before the run step exists.
#pragma once

#include "ofail.h"

#include <cstdint>
#include <string_view>

#include <sys/types.h>

struct ochar;
struct ochaine;
struct ostack;
struct vrktask;
struct vrkts;
struct vrkcontrolServices;

// Return-code words of the control step (module 0x0105; level (rc & 0x7000) >> 10).
constexpr uint32_t VRKCONTROL_RC_NO_SUBTASK = 0x01059001;    // an UNLOAD without sub-tasks (4)
constexpr uint32_t VRKCONTROL_RC_DB2_YES = 0x01059004;       // a SELECT falls back to DB2 (4, VRKU103W)
constexpr uint32_t VRKCONTROL_RC_DB2_NO = 0x0105A001;        // not native, DB2 not allowed (VRKU101E)
constexpr uint32_t VRKCONTROL_RC_PARTITION = 0x0105A003;     // VRKU011E; VRKU036E for a LOB IN entry
constexpr uint32_t VRKCONTROL_RC_FULL_BACKUP = 0x0105A009;   // VRKU451E
constexpr uint32_t VRKCONTROL_RC_NOT_IN_BACKUP = 0x0105A00D; // VRKU331E: table not in the backup catalog
constexpr uint32_t VRKCONTROL_RC_NO_TABLESPACE = 0x0105A00E; // VRKU077E
constexpr uint32_t VRKCONTROL_RC_WHERE = 0x0105A012;         // VRKU364E
constexpr uint32_t VRKCONTROL_RC_ORDER_BY = 0x0105A013;      // VRKU380E
constexpr uint32_t VRKCONTROL_RC_EMPTY_TS = 0x0105A016;      // VRKU057E
constexpr uint32_t VRKCONTROL_RC_CONVERTER = 0x0105A017;     // VRKU360E
constexpr uint32_t VRKCONTROL_RC_NOT_CONVERTED = 0x01059017; // VRKU361W: a column written unconverted (4)
constexpr uint32_t VRKCONTROL_RC_SUBSTITUTED = 0x01059018;   // VRKU427W: a constant got substitutes (4)
constexpr uint32_t VRKCONTROL_RC_BACKUP_DB2 = 0x0105A020;    // VRKU421E
// Set by the daemon for a run it starts for a peer: the names the run writes
// are confined to its directory, or under this variable's value when that is
// an absolute directory.
constexpr const char* CTRL_REMOTE_OUTDIR_ENV = "ZAL_REMOTE_OUTDIR";
// True when a remote run may write the name: a relative one that never
// climbs (no ".." part), or an absolute one strictly under the remote output
// directory (none when empty or not absolute); a directory's name, ending in
// "/", may be that directory itself.
bool ctrlRemoteWritable(std::string_view svName, std::string_view svOutDir);
constexpr uint32_t VRKCONTROL_RC_OUTPUT = 0x0105A021;          // VRKU454E, VRKU455E, VRKU384E
constexpr uint32_t VRKCONTROL_RC_OUTPUT_HOST = 0x0105A022;     // VRKU382E
constexpr uint32_t VRKCONTROL_RC_OUTPUT_PARTS = 0x0105A023;    // VRKU383E
constexpr uint32_t VRKCONTROL_RC_SELECT_LIST = 0x0105A024;     // VRKU386E
constexpr uint32_t VRKCONTROL_RC_DELIMITED = 0x0105A025;       // VRKU456E
constexpr uint32_t VRKCONTROL_RC_NO_BACKUP = 0x0105A026;       // VRKU477E
constexpr uint32_t VRKCONTROL_RC_TARGET_FORMAT = 0x0105A027;   // VRKU485E
constexpr uint32_t VRKCONTROL_RC_DATABASE_NAME = 0x0105A028;   // VRKU486E
constexpr uint32_t VRKCONTROL_RC_SHARED_OUTPUT = 0x0105A029;   // VRKU384E and VRKU347E: two SELECTs, one file
constexpr uint32_t VRKCONTROL_RC_DATE_LAYOUT = 0x0105A030;     // VRKU014E: no layout for DATE, TIME, TIMESTAMP
constexpr uint32_t VRKCONTROL_RC_UNREAD_COLUMN = 0x0105A031;   // VRKU184E: a tablespace's table with a column not read
constexpr uint32_t VRKCONTROL_RC_TEMPLATE_LENGTH = 0x0105A032; // VRKU320E: a date or time field past 32,767 bytes
constexpr uint32_t VRKCONTROL_RC_MISSING = 0x0105C001;         // VRKU302E to VRKU304E, VRKU445E (16)
constexpr uint32_t VRKCONTROL_RC_NOT_IN_TS = 0x0103A001;       // no catalog record, or another tablespace
constexpr uint32_t VRKCONTROL_RC_NOT_BOOLEAN = 0x0106A008;     // VRKU048E
constexpr uint32_t VRKCONTROL_RC_NO_SERVICE = 0x0105A0FF;      // a service this build lacks
constexpr uint32_t VRKCONTROL_RC_MEMORY = 0x0105A0FE;          // VRK0666F: memory ran out
// VRKU347E: a backup catalog's table whose COLCOUNT is not its number of column rows.
constexpr uint32_t VRKCONTROL_RC_COLUMN_COUNT = orcDamagedCode(0x01050000, 0x32);

// The control object: created once per local request, handed from the control
// step to the run step. It owns the task tree from its creation on and the
// catalog records that the control step loaded.
struct vrkcontrol
{
    vrktask* ptaskGlobal;                // root of the request's task tree
    vrktask* ptaskParmlib;               // installation defaults, GLOBAL's owner; not owned
    ostack* pstackMaxRc;                 // MAXRC of the tasks being checked
    ostack* pstackCatalog;               // chains of tablespace records loaded for expansions
    ostack* pstackTables;                // table records loaded one by one for SELECTs
    const vrkcontrolServices* pservices; // never none: an empty table without services
    // The most severe code of the tables an expansion left out, each named
    // already: the others still run, and the run ends with this code at least.
    uint32_t ulRcLeftOut;
};

// What the control and run steps do with a backup handle. The chain of a
// BACKUP task's handles carries this table (the chain's pData), so that
// whoever holds a handle reaches its operations without a process-wide slot.
struct vrkcontrolBackupOps
{
    int32_t (*procGetPartition)(const void* pbk);
    // Releases a handle that procCreateBackupHandle made.
    void (*procDestroy)(void* pbk);
    // A partition child's start for n table parts, the dispatcher that feeds
    // them and the start tokens their page readers wait for.
    void (*procInit)(void* pbk, int32_t iNbTablePart);
    uint32_t (*procLaunchDispatcher)(void* pbk);
    void (*procPostStart)(void* pbk, uint32_t ulToken);
    void (*procDestroyDispatcher)(void* pbk);
    // The creator of access objects over the handle's image, for
    // vrktsCreateFromBackup.
    vrkts* (*procCreateTs)(void* pBackup, int16_t sTsId, uint16_t usTbId, uint32_t ulFlags, uint32_t ulSlot,
                           const ochar* pcharLongTs, uint32_t* pulRc);
    // Removes the stage files that a child process pid left when it died.
    int32_t (*procRemoveStageOf)(const void* pbk, pid_t pid);
};

// What the control step needs of modules that this build may lack: the
// catalog and the handles of a backup image. The program gives them to
// vrkcontrolCreate; a service left empty fails the request that needs it
// with a message.
struct vrkcontrolServices
{
    // The table records of the backup image that BACKUPCAT names (tables as
    // (name, qualifier) string pairs, tablespaces as (database, tablespace)
    // pairs, or the whole database); none with *prc set on failure.
    ochaine* (*procLoadBackupCatalog)(vrktask* ptaskGlobal, vrktask* ptaskBackupCat, ostack* pstackTables,
                                      ostack* pstackTablespaces, int boWholeDatabase, uint32_t* prc);
    // The handle of one partition's backup image; none with *prc set.
    void* (*procCreateBackupHandle)(vrktask* ptaskBackup, int32_t iPartition, uint32_t* prc);
    // The operations of the handles it makes (all filled when it is).
    const vrkcontrolBackupOps* pbackupOps;
};

// Gives the catalog the column operations with which it describes DB2's
// result columns in the SELECT language. Start-up calls it once before any
// thread.
void vrkcontrolRegisterSlots();

// A new control object that takes GLOBAL over and makes PARMLIB its owner, so
// that every option look-up ends at the installation defaults. GLOBAL must
// have no owner yet. The services (a static table of the caller, or none for
// a build without them) stay with the object. None when memory is exhausted
// (GLOBAL stays the caller's).
vrkcontrol* vrkcontrolCreate(vrktask* ptaskGlobal, vrktask* ptaskParmlib, const vrkcontrolServices* pservices);

// The operations that the BACKUP task's chain of handles carries, and the
// handle of the partition; none when the control step made none.
void* vrkcontrolBackupHandle(vrktask* ptaskBackup, int32_t iPartition, const vrkcontrolBackupOps** ppops);

// The control step over the whole request: the return-code word of the most
// severe check (the walk stops at the first UNLOAD whose checks pass level 4).
[[nodiscard]] uint32_t vrkcontrolControl(vrkcontrol* pcontrol);

// Releases the task tree, the catalog records and the object; none is ignored.
void vrkcontrolDestroy(vrkcontrol* pcontrol);

// Releases a task tree that never reached a control object (a request only
// checked, or refused by the parser), its LOB path lists with it, which its
// atoms do not own; none is ignored.
void vrkcontrolDestroyTree(vrktask* ptaskGlobal);

// The level above which a check stops the walk: 4, whatever MAXRC says.
int32_t vrkcontrolGetMaxRc(vrkcontrol* pcontrol);

// Discards, unprinted, the held-back messages of the task and of its SELECT
// sub-tasks.
void vrkcontrolRazMsgs(vrkcontrol* pcontrol, vrktask* ptask);

// Prints a SELECT text re-flowed into framed lines of 67 bytes, after
// VRKU063I; a text that memory cannot re-flow is left out.
void vrkcontrolPrintFormatedMsgs(const ochar* pcharText);

// Comparison of two output-column sub-tasks (addresses of task pointers) by
// the number of their output column, for vrktaskSortSubTask.
int vrkcontrolSortEcs(const void* ppvFirst, const void* ppvSecond);
