// File, name and process tools: file names relative to the run's working
// directory, opening, creating, measuring, reading and removing files with one
// failure convention (an out word and VRKU347E), reading lines of any length,
// trimming strings, and the host name, user name and processor count. Calls
// that depend on the user ids run under the permissions lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/types.h>

// Return-code words of the file tools.
constexpr uint32_t TOOLS_RC_ERRNO = 0x0114A000;  // plus the system error number
constexpr uint32_t TOOLS_RC_MEMORY = 0x0114A7D2; // memory exhausted

// Bytes of the joined name buffer: a working directory and a name hold at most
// TOOLS_NAME_SIZE - 1 characters together.
constexpr size_t TOOLS_NAME_SIZE = 1024;

// Why a file of DB2 storage is not read: DB2 on Linux x86-64 and Windows
// writes its structures little-endian, and the readers take the big-endian
// ones. The reason of VRKU347E, never a damage.
constexpr const char* TOOLS_OTHER_BYTE_ORDER =
    "written in little-endian byte order (DB2 on Linux x86-64 or Windows), which this program does not read";

// Size of the line buffer that readers of configuration files pass to
// toolsReadBFile.
constexpr size_t TOOLS_LINE_SIZE = 1025;

// ---------------------------------------------------------------------------
// Files. The out word receives 0 on success, else TOOLS_RC_ERRNO + errno. The
// message flag decides whether VRKU347E is printed on failure (operations
// without one always print it). The revert flag swaps the real and effective
// user ids around the call. A name that does not fit the name buffer once
// joined with the working directory fails with ENAMETOOLONG like any call.

// 64-bit size of a regular file; INT64_MAX for any other kind; -1 on failure.
int64_t toolsSizeFile(const char* pzcName, uint32_t* pulRc, int boMessage, int boRevert);
// Descriptors, or -1 on failure.
int toolsOpenFile(const char* pzcName, uint32_t* pulRc, int boMessage, int boRevert);
int toolsOpenRWFile(const char* pzcName, mode_t mode, uint32_t* pulRc);
int toolsAppendFile(const char* pzcName, mode_t mode, uint32_t* pulRc);
int toolsCreateFile(const char* pzcName, mode_t mode, uint32_t* pulRc);
// An output file for this run alone: opened (created when absent) and locked
// before it is emptied, or before its end is read when appending, so that a
// file another run is writing is refused (VRKU347E "lock", the file tools'
// word for EWOULDBLOCK) instead of both runs writing one mixed file, or one
// emptying the other's. The lock lasts while the descriptor is open. A device
// is neither locked nor emptied, a pipe is locked only.
int toolsCreateOwnFile(const char* pzcName, mode_t mode, uint32_t* pulRc);
int toolsAppendOwnFile(const char* pzcName, mode_t mode, uint32_t* pulRc);
// The same, emptied, as a stream; the lock lasts until it is closed.
FILE* toolsCreateOwnBFile(const char* pzcName, uint32_t* pulRc);
// Removes a file an earlier run left under a name of this run's output,
// locked first like an output file so that one another run is writing is
// refused, not removed under it. Only a regular file is removed. 1 when
// removed, 0 when there is no regular file of that name, -1 after VRKU347E.
int toolsRemoveOwnFile(const char* pzcName, uint32_t* pulRc);
// Opens (O_PATH) a directory reached through a name that no one but the
// superuser and the user uidTrusted (-1: this process's effective user) can
// change: every directory looked in on the way and every link followed is
// theirs, and none lets others rename its entries (others write in it only
// when it is sticky). The directory itself may be shared with others
// (boShared) or must follow the same rule. The descriptor, or -1 with errno
// and the reason, naming the directory.
int toolsOpenTrustedDir(const char* pzcPath, bool boShared, std::string* pstrWhy,
                        uid_t uidTrusted = static_cast<uid_t>(-1));
// True for an absolute name of a regular file of the superuser's or of the
// user uidTrusted's (-1: the effective user) that no one else may change, in
// a directory that toolsOpenTrustedDir trusts for the same user, with its
// name free of links in *pstrResolved; false with the reason.
bool toolsTrustedFile(const char* pzcPath, std::string* pstrResolved, std::string* pstrWhy,
                      uid_t uidTrusted = static_cast<uid_t>(-1));
// Streams, or none on failure.
FILE* toolsOpenBFile(const char* pzcName, uint32_t* pulRc, int boMessage);
FILE* toolsCreateBFile(const char* pzcName, uint32_t* pulRc);
// 0 also for a file that does not exist; else TOOLS_RC_ERRNO + errno.
[[nodiscard]] uint32_t toolsRemoveFile(const char* pzcName);
// Removes the name only while it leads to the file open on the descriptor,
// working in the name's directory opened once: a name or a directory of its
// path swapped since the file was checked leaves every other file in place.
// 0, also when the name is gone or leads elsewhere; else TOOLS_RC_ERRNO +
// errno after VRKU347E.
[[nodiscard]] uint32_t toolsRemoveOpenedFile(const char* pzcName, int iFd);

// Reads one line of any length without its line feed. A line of up to
// ulLineSize - 1 characters comes back in pcLine; a longer one in *ppcLong,
// grown as needed (the caller starts it as none and 0 and frees it when the
// file is done). A last line without a line feed is returned like the others.
// None at the end of the file, or with TOOLS_RC_MEMORY in the out word.
char* toolsReadBFile(FILE* pfile, char* pcLine, size_t ulLineSize, char** ppcLong, size_t* pulLongSize,
                     uint32_t* pulRc);

// Reads until iCount bytes arrived: iCount, or the last read's result (0 at the
// end of the data, -1 on error).
ssize_t toolsReadInPipe(int iFd, void* pvBuffer, size_t ulCount);

// ---------------------------------------------------------------------------
// Names, users and the process.

// Sets the record's gpzcWorkingDir (vrk3config.h) to the directory followed by "/"; 0 or TOOLS_RC_MEMORY.
[[nodiscard]] uint32_t toolsCreateWorkingDir(const char* pzcDirectory);
void toolsDestroyWorkingDir();
const char* toolsGetWorkingDir();

// New string (free()): the working directory and the name for a relative name
// while one is set, else a copy of the name; none when memory is exhausted.
char* toolsGetFilename(const char* pzcName);

// Creates a new empty file private to its owner (mode 0600, O_EXCL through
// mkstemp) in $TMPDIR or /tmp and writes its name into the buffer; returns the
// open descriptor, or -1 with TOOLS_RC_ERRNO + errno (ENAMETOOLONG when the
// name does not fit) in the out word.
[[nodiscard]] int toolsCreateTmpFile(char* pcName, size_t ulSize, uint32_t* pulRc);
// The name of such a file, created and closed, in storage of the calling
// thread that its next call overwrites; none on failure. The name is never a
// guess: the file exists and is the caller's when the name is handed out.
const char* toolsGetTmpFilename();

// When the real and effective user ids differ, swaps them.
void toolsRevertreuid();

// 0 and the host name cut at its first "."; TOOLS_RC_ERRNO + errno on failure
// (ENAMETOOLONG when the name does not fit the buffer).
[[nodiscard]] uint32_t toolsGetHostName(char* pcBuffer, size_t ulSize);
// 0 and the login name of the real user; a user without a password-database
// entry gets the decimal user id. TOOLS_RC_ERRNO + ENAMETOOLONG when the name
// does not fit.
[[nodiscard]] uint32_t toolsGetUserName(char* pcBuffer, size_t ulSize);
// 0 and the last component of the path; TOOLS_RC_ERRNO + ENAMETOOLONG when it
// does not fit.
[[nodiscard]] uint32_t toolsGetBasename(char* pcDest, size_t ulSize, const char* pzcPath);
// The number of online processors (at least 1).
void toolsGetNbProcessor(int* piCount);
// The system's text of the error number, -1 for the current one.
const char* toolsGetError(int iErrno);

// New output file name (free()): the first iLen characters of the name with the
// working directory in front of a relative one, then "_<part>" for a part of 0
// or more, then ".%3.3d" with the replace flag or "_<position>" for a position
// of 0 or more, then the name's extension unless a replace flag and a position
// took its place. 'out.del', 2, 7 gives 'out_2_7.del'; replacing, 'out_2.007'.
// None when memory is exhausted.
char* toolsFormatFilename(const char* pcName, int iLen, int iPart, int iPosition, int boReplace);

// ---------------------------------------------------------------------------
// Strings (a null string is an invariant failure).

void toolsRightTrimStr(char* pzcString);
void toolsLeftTrimStr(char* pzcString);
void toolsAllTrimStr(char* pzcString);
// Every tab becomes a blank.
void toolsUniformBlankStr(char* pzcString);
// Upper-cases iCount bytes into the destination (it may be the source), one
// character at a time in the locale's terms; returns the position after the
// last converted character.
char* toolsToupperStr(char* pcDest, const char* pcSource, int iCount);
// 1 when iCount is 0 or less or the first iCount characters are digits.
int toolsIsdigitStr(const char* pcString, int iCount);
// Two digit characters per packed byte, high half first; no terminator.
void toolsStrToTimeArea(const unsigned char* pucPacked, int iCount, char* pcDest);
// Sign, integer digits, ".", scale digits of a packed decimal; no terminator.
void toolsStrToDecimalArea(const unsigned char* pucPacked, int iPrecision, int iScale, char* pcDest);
// Line feeds become blanks and the text ends at its first ";"; returns it.
char* toolsFormatStatement(char* pzcString);
