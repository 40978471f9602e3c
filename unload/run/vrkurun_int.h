// Private to the sources of the run step: the run parameters and the record of
// one UNLOAD, the groups of SELECTs with the records of their worker processes
// and table parts, and the synchronisation of a starter with its workers. The
// groups and their links are built in the main process before any fork;
// children read them through their copy and never write back into them.
#pragma once

#include "othread.h"
#include "ostack.h"

#include <cstdint>
#include <string>
#include <pthread.h>
#include <sys/types.h>

struct obf;
struct ochar;
struct olist;
struct vrktask;
struct vrkcontrol;
struct vrkunload;
struct ficcontTBS;
struct db2utilNodeEntry;
struct db2utilDB2Center;

// Return-code words of the run step (module 0x10D).
constexpr uint32_t VRKURUN_RC_EXIT = 0x010DA000;          // | a worker's exit code, when it posted none
constexpr uint32_t VRKURUN_RC_ABNORMAL = 0x010DA004;      // the first worker process of a starter ended abnormally
constexpr uint32_t VRKURUN_RC_MEMORY = 0x010DA00B;        // no memory
constexpr uint32_t VRKURUN_RC_NO_CONTAINERS = 0x010DA00D; // no tablespace descriptor for a table part's partition
constexpr uint32_t VRKURUN_RC_UNKNOWN_HOST = 0x010DA00E;  // a named output host is no host of the instance
constexpr uint32_t VRKURUN_RC_OTHER_PARTS = 0x010DA010;   // a remote run's host holds other partitions than asked
constexpr uint32_t VRKURUN_RC_LONG_TBS = 0x010DA00F; // a separate long tablespace that is not DMS, or of an SMS table
// Above VRKURUN_RC_EXIT's range of exit codes.
constexpr uint32_t VRKURUN_RC_UNCONFIRMED = 0x010DA101; // a group's partitions did not all confirm it

// ---------------------------------------------------------------------------
// Run parameters and the record of one UNLOAD.

struct vrkurunParam
{
    vrkcontrol* pcontrol;
    int32_t iLocal;         // LOCAL: EBCDIC_NO for a run started by a user, EBCDIC_YES for this host only
    int32_t iMaxTaskGrpSel; // MAXTASK, else NBCPU: group children at once
    int32_t iMaxTaskPart;   // the same: partition children, table-part threads, producers of a link
    int32_t iNbCpu;
    ochar* pcharInstanceUser; // none when absent
    ochar* pcharArgs;
    ochar* pcharHost; // this host's name
    int32_t iNbNode;
    db2utilNodeEntry* anode;      // indexed by partition number
    db2utilDB2Center* iDb2Server; // the quiesce server, none when none was started
    vrktask* ptaskBackup;
    int32_t boUseNetName;
    int32_t boRemote;
    int32_t* aiNodeState;
    const obf* pbfAsked; // REMOTE_PARTS of a remote run: the partitions its host must hold; none elsewhere
};

struct vrkurunSync;

struct vrkurunUnload
{
    vrkcontrol* pcontrol;
    vrktask* ptaskUnload;
    vrktask* ptaskBackup; // none when the UNLOAD reads containers
    vrkurunParam* purunParam;
    int32_t iMode;      // 0 by group of SELECTs, 1 by partition
    olist* plistGrpSel; // the groups, in the order they were formed
    int32_t iNbPart;    // partitions this host reads for the UNLOAD
    obf* pbfPart;
    olist* plistPartContainers; // data tablespace descriptors, one per partition (mode 0)
    olist* plistLongContainers; // long tablespace descriptors, or none
    vrkurunSync* psync;
};

// One remote run: the host whose partitions a run on that host unloads.
struct vrkurunRemote
{
    const char* pcHost;    // the node entry's host name
    const char* pcConnect; // the name by which its daemon is reached
    ochar* pcharArgs;
    const vrkurunParam* purunParam; // the node table, for the partitions of the host
    vrkurunSync* psync;             // its one child
};

// Mode of an UNLOAD.
constexpr int32_t VRKURUN_BY_GRPSEL = 0;
constexpr int32_t VRKURUN_BY_PART = 1;

// ---------------------------------------------------------------------------
// Worker synchronisation.

// Kinds of workers.
constexpr int32_t VRKURUN_SYNC_PROCESS = 0;
constexpr int32_t VRKURUN_SYNC_THREAD = 1;
constexpr int32_t VRKURUN_SYNC_THREAD_HANDOVER = 2; // threads with a second hand-over channel

// A starter's table of its running workers. Entries 0 to iNbRunning - 1 are
// in use, in start order; the released entry's followers move down by one.
struct vrkurunSync
{
    int32_t iKind;
    int32_t iCapacity;
    int32_t boKillSiblings;  // the first abnormal end of a child sends SIGTERM to the others
    int32_t boFirstAbnormal; // cleared by that first abnormal end
    int32_t iNbStarted;
    int32_t iWeightReleased;
    int32_t iWeightRunning;
    int32_t iNbRunning;
    int32_t* aiWeight;
    uintptr_t* aiWorker; // process ids, or thread ids (pointer-wide)
    ostack stackDone;    // threads: the table parts that ended
    pthreadsem semDone;
    ostack stackHandOver; // kind 2: what the table-part threads hand over
    pthreadsem semHandOver;
    // Child processes: removes what a child that died left behind (the
    // backup reader's stage files); none when the children leave nothing.
    int32_t (*procChildGone)(const void* pv, pid_t pid);
    const void* pvChildGone;
};

// A new table of iCapacity entries; none with *pulRc VRKURUN_RC_MEMORY.
vrkurunSync* _vrkurunCreateSync(int32_t iKind, int32_t iCapacity, uint32_t* pulRc);
// Frees the table (none accepted); it waits for no worker.
void _vrkurunDestroySync(vrkurunSync* psync);

// Records a worker just started (boStarted 1) or whose start failed (0: the
// entry is written and stays unused).
void _vrkurunRecordWorker(vrkurunSync* psync, uintptr_t ulWorker, int32_t boStarted);

// Waits for the next recorded worker to end and releases its entry; its
// return-code word. Child processes: only the recorded ones are reaped, never
// another child of the process (the message server, the quiesce server, a
// remote child that its own record waits for); ppdata is not used. Threads:
// *ppdata receives the finished table part, which the caller joins and
// destroys. 0 at once when no worker runs.
[[nodiscard]] uint32_t _vrkurunWaitSync(vrkurunSync* psync, void** ppdata);

// Child processes: waits while iCap or more run (a cap below 1 counts as 1,
// so that 1 waits for all); ulRc combined with every worker's word by severity.
[[nodiscard]] uint32_t _vrkurunWaitProcesses(vrkurunSync* psync, int32_t iCap, uint32_t ulRc);

// ---------------------------------------------------------------------------
// Groups of SELECTs, their workers' records and table parts.

struct vrkurunGrpSel
{
    vrkurunGrpSel* next; // list link
    int32_t boNative;    // 1: reads the pages; 0: its one SELECT goes through DB2
    ochar* pcharTbName;  // borrowed from the SELECT that formed the group
    ochar* pcharTbQualifier;
    int32_t iFid;
    int32_t iTid;
    int32_t iNbPart;
    obf* pbfPart;          // partitions any of its SELECTs reads here
    olist* plistRefLink;   // its links, in the order they were added
    pthread_mutex_t mutex; // serialises the quiesce locks of its table parts
    int32_t iNbThread;     // consumer threads per table part
};

// The record handed to the child of one group.
struct vrkurunUnloadGrpSel
{
    vrkurunUnload* purunUnload;
    vrkurunGrpSel* purunGrpSel;
    vrkurunSync* psync; // its table-part threads
};

// The record handed to the child of one partition.
struct vrkurunUnloadPart
{
    vrkurunUnload* purunUnload;
    int32_t iPartition;
    int32_t iIndex;
    ficcontTBS* pPartContainers; // none: the pages come from the backup
    ficcontTBS* pLongContainers;
    vrkurunSync* psync;
    vrkurunGrpSel** apgrpWhole; // one entry per group: those whose table part ended whole
    int32_t iNbWhole;
};

// One group on one partition: the work of a table-part thread. The thread id
// comes first: the synchronisation reads it from a finished table part.
struct vrkurunTablePart
{
    pthread_t thread; // 0 when it runs inline
    uint32_t iRc;
    // iRc without the rows a SELECT's evaluation refused: those fail that
    // SELECT's writers alone, so the group's other files stand on this word.
    uint32_t iRcShared;
    vrkurunUnload* purunUnload;
    vrkurunSync* psync;
    vrkurunGrpSel* purunGrpSel;
    int32_t iPartition;
    int32_t iIndex;
    ficcontTBS* pPartContainers;
    ficcontTBS* pLongContainers;
    vrkunload* punload;
};

// Helpers of the sources.

// The highest partition number of the run: that of the last node entry.
int32_t _vrkurunHighestPartition(const vrkurunParam* purunParam);
// 1 when the run serves this host only (LOCAL YES).
int _vrkurunLocalOnly(const vrkurunParam* purunParam);
// 1 when the name equals this host's, trailing blanks aside.
int _vrkurunIsThisHost(const vrkurunParam* purunParam, const ochar* pcharHost);
// 1 when the partition has a node entry with a host name (and, asked, on this host).
int _vrkurunHasNode(const vrkurunParam* purunParam, uint32_t ulPartition, int boLocal);
// The SELECT's OUTPUT items (inherited; udbOutFile items), or none.
olist* _vrkurunOutputItems(vrktask* ptaskSelect);
// 1 when the partition is in an item's set; an item without a set has all.
int _vrkurunInItem(const obf* pbfItem, uint32_t ulPartition);
// A new set of ulBits bits holding the bits of the source below ulBits (none:
// empty); none when memory is short.
obf* _vrkurunCopySet(const obf* pbfSource, uint32_t ulBits);
// The SELECT's catalog record, or none.
struct SYSTABLES* _vrkurunSysTable(vrktask* ptaskSelect);
// 1 when the record names a long tablespace of its own.
int _vrkurunHasLongTbs(const struct SYSTABLES* ptable);

[[nodiscard]] uint32_t _vrkurunGetContainers(vrkurunUnload* purunUnload, vrktask* ptaskUnload, int32_t iHighest);
ficcontTBS* _vrkurunGetPartContainers(olist* plistContainers, int32_t iPartition);
ficcontTBS* _vrkurunGetLongContainers(olist* plistLong, ficcontTBS* pData);

// 1 when the SELECT has work on this host, its partition set (sized highest
// partition + 1) narrowed in place; else 0; -1 without memory to tell.
int _vrkurunIsSelectConcerned(vrkurunUnload* purunUnload, vrktask* ptaskSelect, obf* pbfPart);

// The groups of the UNLOAD's SELECTs (also on failure, for the caller to
// destroy); fills iNbPart and pbfPart of the UNLOAD's record.
olist* _vrkurunCreateGrpSelList(vrkurunUnload* purunUnload, int32_t iHighest, uint32_t* pulRc);
// Destroys every group with its links; none accepted.
void _vrkurunDestroyGrpSelList(olist* plistGrpSel);

// NBCPU's share for one table part: NBCPU over the table parts that run at
// once times the links, at least 1.
int32_t _vrkurunThreadsPerPart(int32_t iNbCpu, int32_t iMaxTaskPart, int32_t iNbPart, int32_t iNbLink);

// Consumers one table part starts at most, whatever NBCPU gives: every
// consumer writes each of the part's files, and one file takes no more than
// this many (the kernel writes one file at about one writer's speed); more
// only wait on the file, cost memory, and made the run slower.
constexpr int32_t VRKURUN_FILE_CONSUMERS = 4;

vrkurunUnloadGrpSel* _vrkurunCreateUnloadGrpSel(vrkurunUnload* purunUnload, vrkurunGrpSel* purunGrpSel,
                                                uint32_t* pulRc);
void _vrkurunDestroyUnloadGrpSel(vrkurunUnloadGrpSel* purunUnloadGrpSel);
vrkurunUnloadPart* _vrkurunCreateUnloadPart(vrkurunUnload* purunUnload, int32_t iPartition, int32_t iIndex,
                                            uint32_t* pulRc);
void _vrkurunDestroyUnloadPart(vrkurunUnloadPart* purunUnloadPart);

// None when no link of the group concerns the partition (*pulRc untouched) or
// on failure (*pulRc set).
vrkurunTablePart* _vrkurunCreateTablePartFromGrpSel(vrkurunUnloadGrpSel* purunUnloadGrpSel, int32_t iPartition,
                                                    int32_t iIndex, uint32_t* pulRc);
vrkurunTablePart* _vrkurunCreateTablePartFromPart(vrkurunUnloadPart* purunUnloadPart, vrkurunGrpSel* purunGrpSel,
                                                  uint32_t* pulRc);
// Returns the table part's end code (vrkunloadDestroy).
[[nodiscard]] uint32_t _vrkurunDestroyTablePart(vrkurunTablePart* purunTablePart);

// Start and stop the writers of a group's links, or of every group's; 0 or
// the first failing link's word, the following links left alone.
[[nodiscard]] uint32_t _vrkurunInitWriter(vrkurunUnload* purunUnload, vrkurunGrpSel* purunGrpSel);
[[nodiscard]] uint32_t _vrkurunStopWriter(vrkurunGrpSel* purunGrpSel, uint32_t ulRcWork);
[[nodiscard]] uint32_t _vrkurunInitWriterList(vrkurunUnload* purunUnload);
[[nodiscard]] uint32_t _vrkurunStopWriterList(vrkurunUnload* purunUnload, uint32_t ulRcWork);

// By partition, the writers live in the parent and the producers in the
// partition children: each child confirms, on the first writer of every link
// its table part served, the groups whose rows of its partition all went
// through their gates. A group's writers end well only when every partition
// of the run that its links read confirmed them.
void _vrkurunConfirmGroup(vrkurunGrpSel* purunGrpSel, int32_t iPartition);
// Stops the group's writers, on error unless the group is confirmed; the
// stop's word, and in *pboWhole whether the writers ended well. A group left
// unconfirmed while ulRcRun, the run's word so far, holds no failure gets
// VRKU347E for each file and VRKURUN_RC_UNCONFIRMED.
[[nodiscard]] uint32_t _vrkurunStopConfirmedWriter(const vrkurunUnload* purunUnload, vrkurunGrpSel* purunGrpSel,
                                                   uint32_t ulRcRun, bool* pboWhole);

// ---------------------------------------------------------------------------
// Links from a SELECT to its writers.

// Creates the SELECT's links over its narrowed partition set and appends them
// to the group; 0 or the first failing creation's word.
[[nodiscard]] uint32_t _vrkurunAddSelectLinks(vrkurunUnload* purunUnload, vrktask* ptaskSelect, obf* pbfPart,
                                              vrkurunGrpSel* purunGrpSel);

// ---------------------------------------------------------------------------
// The run step's records.

// The run parameters from the GLOBAL task (with inheritance); none with *pulRc
// VRKURUN_RC_MEMORY. A quiesce server that fails to start sets *pulRc and the
// record still comes back.
vrkurunParam* _vrkurunCreateParam(vrkcontrol* pcontrol, uint32_t* pulRc);
// Stops the quiesce server and frees the record; the stop's word (0 for none).
[[nodiscard]] uint32_t _vrkurunDestroyParam(vrkurunParam* purunParam);
// Marks the nodes that need a remote run from one SELECT's output items: 0,
// or VRKURUN_RC_UNKNOWN_HOST after VRKU438E for a named host of no node.
[[nodiscard]] uint32_t _vrkurunInitRemoteParam(vrkurunParam* purunParam, olist* plistOutput);
// The partitions that the node table gives the host, in the spelling of
// --remote-parts ("n" and "n-m" joined by ','); empty for none.
std::string _vrkurunHostParts(const vrkurunParam* purunParam, const char* pzcHost);
// A remote run unloads the partitions of its host: 0 when those are exactly
// the ones asked, else VRKURUN_RC_OTHER_PARTS after VRKU501E naming both.
[[nodiscard]] uint32_t _vrkurunCheckAskedParts(const vrkurunParam* purunParam, const obf* pbfAsked);
// The record of one UNLOAD with its groups and links; none with *pulRc set.
vrkurunUnload* _vrkurunCreateUnload(vrkcontrol* pcontrol, vrktask* ptaskUnload, vrkurunParam* purunParam,
                                    uint32_t* pulRc);
void _vrkurunDestroyUnload(vrkurunUnload* purunUnload);
// The remote record of node iNode; *pulRc VRKURUN_RC_MEMORY when it fails.
vrkurunRemote* _vrkurunCreateRemote(vrkurunParam* purunParam, int32_t iNode, uint32_t* pulRc);
// Waits for the remote child, raises *pulRc to its word, frees the record.
void _vrkurunDestroyRemote(vrkurunRemote* premote, uint32_t* pulRc);

// ---------------------------------------------------------------------------
// Worker processes and table-part threads.

// Return-code words of the workers.
constexpr uint32_t VRKURUN_RC_FORK = 0x010DA001;      // a worker process cannot be forked
constexpr uint32_t VRKURUN_RC_THREAD = 0x010DA00C;    // a table-part thread cannot be created
constexpr uint32_t VRKURUN_RC_SEND = 0x010DA005;      // the control text did not reach the remote daemon
constexpr uint32_t VRKURUN_RC_NO_BACKUP = 0x010DC001; // no backup handle for the table part's partition

// Drivers, in the run step's process: the most severe word of their work.
[[nodiscard]] uint32_t _vrkurunUnloadByGrpSel(vrkurunUnload* purunUnload);
[[nodiscard]] uint32_t _vrkurunUnloadByPart(vrkurunUnload* purunUnload);
// Forks the remote child and returns at once (0 or VRKURUN_RC_FORK).
[[nodiscard]] uint32_t _vrkurunUnloadRemote(vrkurunRemote* premote);

// Child procedures of the fork routine (their result is the child's word).
[[nodiscard]] int _vrkurunUnloadGrpSel(void* purunUnloadGrpSel);
[[nodiscard]] int _vrkurunUnloadGrpSelDB2(void* purunUnloadGrpSel);
[[nodiscard]] int _vrkurunUnloadPart(void* purunUnloadPart);
[[nodiscard]] int _vrkurunUnloadRemoteChild(void* premote);

// Thread body of one table part: its word goes into ulRc; a table part that
// runs as a thread ends by pushing its record on the owner's stackDone.
void* _vrkurunTablePart(void* purunTablePart);
