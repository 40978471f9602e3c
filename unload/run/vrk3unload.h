// Links from a SELECT to the writers that receive its records, and the unload
// of one table part. A link ties one SELECT over a set of partitions to its
// writers: all partitions into one writer (aggregate), one writer per
// partition (separate), or one writer per partition of a TARGET table, each
// row going to the writer its partitioning key selects (repartition). Links
// are built in the main process; their writers are created and destroyed by
// the one process that runs the writer threads.
#pragma once

#include <cstdint>

struct obf;
struct olist;
struct ochar;
struct vrktask;
struct vrkasw;
struct db2utilPartMap;

// Link types.
constexpr int32_t VRKUNLOAD_T_AGGREGATE = 1;
constexpr int32_t VRKUNLOAD_T_SEPARATE = 2;
constexpr int32_t VRKUNLOAD_T_REPART = 3;

// Return-code word of the module for a failed allocation (after VRKU430E).
constexpr int32_t VRKUNLOAD_RC_MEMORY = 0x011DA002;

// Partition numbers of a TARGET table: 0 to 999.
constexpr uint32_t VRKUNLOAD_TARGET_BITS = 1000;

struct vrkunloadLink
{
    int32_t iType;
    vrktask* ptaskSelect;
    obf* pbfPart;     // its own copy of the partition set it was made over
    int32_t iMaxTask; // table parts that may write into one writer at once, at least 1
    olist* plistFile; // output base names (owned strings)
    olist* plistDir;  // directories of the output items (owned strings), or none
    int32_t iNbAsw;
    vrkasw** apasw;           // none until the writers are created
    int32_t* aiPartition;     // partition each writer serves; -1 for the aggregate writer
    int32_t* aiAswOfPart;     // separate: writer index by partition number
    int32_t* aiNbGate;        // producer counts (see vrkunloadCreateLink)
    int32_t iNbPartMap;       // repartition: range of target partition numbers
    db2utilPartMap* pPartMap; // repartition: the TARGET table's partition map
};

// A link of the type over a copy of the partition set, its arrays sized and
// filled for the type and no writer yet; it takes both lists over. Producer
// counts: aggregate, one entry, min(MAXTASK, partitions); separate, one entry
// per partition number, 1 for the link's partitions; repartition, one per
// writer, min(MAXTASK, partitions). A MAXTASK below 1 counts as 1. None with
// *piRc set (VRKUNLOAD_RC_MEMORY after VRKU430E, or the partition map's word).
vrkunloadLink* vrkunloadCreateLink(int32_t iType, vrktask* ptaskSelect, obf* pbfPart, int32_t iMaxTask,
                                   olist* plistFile, olist* plistDir, int32_t* piRc);

// Creates and starts the link's writers from the SELECT's output options,
// shared (System V memory, for producers in forked processes) or not, with
// each writer's gates its producers times the consumer threads of one table
// part. 0 or the first failure's word; writers made before it stay in apasw.
int32_t vrkunloadInitLink(vrkunloadLink* plink, int32_t boShared, int32_t iNbThread, ochar* pcharHost);

// Tells the writers of an error first when asked, then destroys them in index
// order; the most severe word of their destruction. 0 without writers.
int32_t vrkunloadStopLink(vrkunloadLink* plink, int32_t boError);

// Frees the link and what it owns, not its writers (stopping destroys them).
// None accepted.
void vrkunloadDestroyLink(vrkunloadLink* plink);

// ---------------------------------------------------------------------------
// The unload of one table part.

struct vrkunload;
struct vrkdat;

// Select flags (the creator of an entry passes NATIVE or DB2).
constexpr uint32_t VRKUNLOAD_S_NATIVE = 0x1; // records are read from pages
constexpr uint32_t VRKUNLOAD_S_DB2 = 0x2;    // rows are fetched through DB2

// The unload object of a table part: its first unit and iNbSelect empty
// per-SELECT entries; at least one consumer thread. None with *piRc set.
vrkunload* vrkunloadCreate(int32_t iPartition, int32_t iNbThread, int32_t iNbSelect, uint32_t ulFlags, int32_t* piRc);
void vrkunloadDestroy(vrkunload* punload);

// Fills entry i for the link's SELECT. 0 or the first failing step's word.
int32_t vrkunloadInitSelect(vrkunload* punload, int32_t i, vrkunloadLink* plink, uint32_t ulFlags);

// The access object over the table part's containers, or over a backup image.
int32_t vrkunloadInitTsFromDat(vrkunload* punload, vrkdat* pdat);
int32_t vrkunloadInitTsFromBackup(vrkunload* punload, void* pBackup);

// Runs the table part to its end; the most severe word of its work.
int32_t vrkunloadUnload(vrkunload* punload);

// The SQL path: fetches the rows of the SELECT of every entry through the DB2
// client into the first unit's input row and writes them through its gates.
// 0 or the most severe word that counts (the end of the rows is none).
int32_t vrkunloadUnloadDB2(vrkunload* punload);
