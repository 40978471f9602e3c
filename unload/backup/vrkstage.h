// Stage files of the backup reader: pages of a table object that arrive
// before their reader can take them, or that are read later by page number,
// are written to files and read back.
//
// Every run of the reader keeps its stage files in a private directory of its
// own (mode 0700, zalstage.<pid>.XXXXXX under STAGEDIR), made on first use and
// removed with the handle, or by the parent when the process dies; each file is created exclusively, so two runs
// never share a file and leftovers of a crashed run are never read as pages.
// Each stage (one per candidate and session) owns its files: the session
// number is part of every name.
#pragma once

#include <cstdint>
#include <pthread.h>
#include <sys/types.h>

struct pbk;
struct odict;

// Return-code words of the stage module (0x011C).
constexpr uint32_t VRKSTAGE_RC_NOT_HELD = 0x011C9001;  // the page is not in the stage
constexpr uint32_t VRKSTAGE_RC_UNSTAGED = 0x011C9002;  // the stage is being read back
constexpr uint32_t VRKSTAGE_RC_PART = 0x011CA001;      // a part could not be made
constexpr uint32_t VRKSTAGE_RC_READ = 0x011CA002;      // a stage file could not be read
constexpr uint32_t VRKSTAGE_RC_WRITE = 0x011CA003;     // a stage file could not be written
constexpr uint32_t VRKSTAGE_RC_OPEN = 0x011CA004;      // a stage file could not be opened
constexpr uint32_t VRKSTAGE_RC_MEMORY = 0x011CA005;    // the stage could not be allocated
constexpr uint32_t VRKSTAGE_RC_NO_PART = 0x011CA006;   // a byte range read back lies in no part
constexpr uint32_t VRKSTAGE_RC_DIRECTORY = 0x011CA007; // the run's directory could not be made

// Kinds of stages, and the read-back mark.
constexpr uint32_t VRKSTAGE_F_UNSTAGED = 0x1;
constexpr uint32_t VRKSTAGE_F_SMSTABLE = 0x10000; // pages by their object page number
constexpr uint32_t VRKSTAGE_F_DMS = 0x20000;      // byte ranges of an object
constexpr uint32_t VRKSTAGE_F_LF = 0x40000;
constexpr uint32_t VRKSTAGE_F_LOB = 0x80000;

constexpr uint32_t VRKSTAGE_PAGES_PER_PART = 100000;

struct pstagePart
{
    int32_t iFile; // -1 when closed
    int32_t boCreated;
    char acFileName[64];
    uint32_t firstStagedPage; // 0xFFFFFFFF when none
    uint32_t lastStagedPage;
    uint32_t ulPartIndex;
    uint64_t* pulStaged; // one bit per page of the part, set once written
};

struct pstage
{
    pthread_mutex_t lock;
    odict* pdictParts; // part number -> pstagePart
    uint32_t firstStagedPage;
    uint32_t lastStagedPage;
    uint64_t ulPartSize; // bytes per part file
    uint32_t ulPagesPerPart;
    int32_t iPageSize;
    uint32_t ulFlags;
    pbk* pbkHandle;
    char acPrefix[20];
    uint32_t ulTableSpaceId;
    uint16_t usTableId;
    int32_t iSession;
    int32_t iNbStaged; // 0: nothing staged
};

// A cursor over the pages of a page-indexed stage, in page order.
struct pstageCursor
{
    pstage* pstageRead;
    uint32_t ulPart;  // part number of the next page
    uint32_t ulPage;  // page of that part
    uint32_t ulParts; // parts to walk: up to the last staged page's
};

// A stage of the given kind for the object of tablespace ulTsId, table
// usTableId and session iSession (iType: 1 SMS, 2 DMS). No file is made yet.
// None with *pulRc VRKSTAGE_RC_MEMORY.
pstage* vrkstageCreate(pbk* pbk, uint32_t ulTsId, uint16_t usTableId, int32_t iType, int32_t iPageSize,
                       int32_t iSession, uint32_t ulFlags, uint32_t* pulRc);

// Writes iNbPages pages held one after another as object pages ulFirstPage
// onward. 0, VRKSTAGE_RC_UNSTAGED, or the failure; a page whose write failed
// is never marked as held.
[[nodiscard]] uint32_t vrkstageStagePages(pstage* pstage, uint32_t ulFirstPage, const uint8_t* pPages,
                                          int32_t iNbPages);

// Writes ulByteLen bytes at byte ullOffset of the object.
[[nodiscard]] uint32_t vrkstageStageRaw(pstage* pstage, uint64_t ullOffset, const uint8_t* pData, uint32_t ulByteLen);

// Reads ulByteLen bytes back from byte ullOffset.
[[nodiscard]] uint32_t vrkstageUnstageRaw(pstage* pstage, uint64_t ullOffset, uint8_t* pBuffer, uint32_t ulByteLen);

// Reads object page ulPage into pBuffer (one page): 0, VRKSTAGE_RC_NOT_HELD,
// or the failure.
[[nodiscard]] uint32_t vrkstageGetAbs(pstage* pstage, uint32_t ulPage, uint8_t* pBuffer);

// Closes the stage's files; the pages stay readable (files reopen).
void vrkstageClose(pstage* pstage);
// Closes and removes the stage's files; the most severe failure, 0 for none.
[[nodiscard]] uint32_t vrkstageUnlink(pstage* pstage);
// Frees the stage without closing or removing its files. None is accepted.
void vrkstageDestroy(pstage* pstage);

// Cursor over a page-indexed stage; the caller holds the stage lock when
// writers may still run.
void vrkstageCursorInit(pstageCursor* pcursor, pstage* pstage);
// Reads the next held pages (at most iMaxPages) into pBuffer; *piNbPages 0
// with 0 at the end of the stage.
[[nodiscard]] uint32_t vrkstageCursorLoadBuffer(pstageCursor* pcursor, uint8_t* pBuffer, int32_t iMaxPages,
                                                int32_t* piNbPages);

// The run's private directory, made on first use (0 or
// VRKSTAGE_RC_DIRECTORY after VRKU478E), and its removal with the handle:
// the files of stages left over are removed first.
[[nodiscard]] uint32_t vrkstageRunDir(pbk* pbk, const char** ppzcDir);
void vrkstageRemoveRunDir(pbk* pbk);

// Removes the run directories that process pid left under pzcStageDir when it
// died, with their files: only directories of this user, never through a
// symbolic link. 0, or VRKSTAGE_RC_DIRECTORY after VRKU347E naming what stays.
[[nodiscard]] uint32_t vrkstageRemoveRunDirsOf(const char* pzcStageDir, pid_t pid);

// Test builds: ZAL_STAGE_FAULT=kill or exit makes the process die right after
// it made a stage file (killed, or ending with status 3 and no posted code),
// so that the cleanup by the parent can be seen; linger leaves a child of it
// that only SIGKILL ends, to outlive the run. Nothing in other builds.
void vrkstageFaultPoint();
