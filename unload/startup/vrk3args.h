// The command line of db2zal, read twice with glibc's getopt_long_only into one
// record: a silent first pass for the options that must act before the message
// service exists, then a second pass over all options, value checks, the
// checks between options, the partition set and the command line that a
// request to another host carries. The password never leaves the record in a
// trace or message; a request's command line never carries --author.
#pragma once

#include <cstdint>

struct obf;
struct ochar;
struct vrktask;

// Capacity of the record's text fields, in characters; a longer value is
// refused with VRKU320E rather than cut.
constexpr int VRKARGS_NAME_MAX = 128;
constexpr int VRKARGS_PART_MAX = 50;
// Characters of --remote-parts: numbers and ranges, the run step's spelling.
constexpr int VRKARGS_REMOTE_PARTS_MAX = 255;
// Characters of an author-file line.
constexpr int VRKARGS_AUTHOR_LINE_MAX = 127;
// Characters of a file-name value (-o, --cfgfile) and of --identity, --host.
constexpr int VRKARGS_FILE_MAX = 1023;
constexpr int VRKARGS_HOST_MAX = 255;
// Bits of the partition set.
constexpr uint32_t VRKARGS_PART_BITS = 1000;
// Shown in place of a password wherever a picture of the command line is made.
constexpr const char* VRKARGS_MASK = "********";

// Return-code words of the command line.
constexpr uint32_t VRKARGS_RC_PARSE = 0x0110A002;   // any error of either pass
constexpr uint32_t VRKARGS_RC_CONTROL = 0x0110A003; // options that do not go together
constexpr uint32_t VRKARGS_RC_NO_INSTANCE_USER = 0x0110A001;
constexpr uint32_t VRKARGS_RC_NO_INSTANCE = 0x0110A004;
constexpr uint32_t VRKARGS_RC_NO_DATABASE = 0x0110A005;
constexpr uint32_t VRKARGS_RC_NO_NODES = 0x0110A006;
constexpr uint32_t VRKARGS_RC_PARMLIB = 0x0110A007;      // an option of the PARMLIB task could not be made
constexpr uint32_t VRKARGS_RC_MESSAGE_FILE = 0x0110A008; // the -m file cannot be opened

// The command-line record; main clears it before the first pass. Presence
// words are 0 or 1; texts are NUL-terminated.
struct vrkargs
{
    vrktask* ptaskParmlib; // set when the PARMLIB task is built, not by the scan
    int32_t boFile;
    char acFile[VRKARGS_NAME_MAX + 1]; // "stdin" means standard input
    int32_t boQualifier;
    char acQualifier[VRKARGS_NAME_MAX + 1]; // upper case
    int32_t boTable;
    char acTable[VRKARGS_NAME_MAX + 1]; // upper case unless it was quoted
    int32_t boVersion;
    int32_t boDatabase;
    char acDatabase[VRKARGS_NAME_MAX + 1];
    int32_t boHelp;
    int32_t boInstance;
    char acInstance[VRKARGS_NAME_MAX + 1];
    int32_t boMessage;
    char acMessage[VRKARGS_NAME_MAX + 1];
    int32_t boPart;
    char acPart[VRKARGS_PART_MAX + 1];
    int32_t boRemoteParts;                            // a remote run is told the partitions its host holds
    char acRemoteParts[VRKARGS_REMOTE_PARTS_MAX + 1]; // "n" and "n-m" joined by ','
    int32_t boNoExecute;
    int32_t boOutput;
    ochar* pocharOutput; // CCSID 850
    int32_t boPassword;
    char acPassword[VRKARGS_NAME_MAX + 1]; // a secret: never traced, printed or dumped
    int32_t boUser;
    char acUser[VRKARGS_NAME_MAX + 1];
    int32_t boLocal;
    int32_t boVerbose;
    int32_t boIdentity;
    ochar* pocharIdentity; // CCSID 850
    int32_t boRemoteHost;  // --host names a host other than this one
    ochar* pocharRemoteHost;
    int32_t boWorkingDir;
    int32_t boCfgFile;
    ochar* pocharCfgFile;
    int32_t boPlugin;
    int32_t boCatalogNode;
    int32_t iCatalogNode;
    int32_t boStandalone;
    int32_t boExternal;
    int32_t boTraces;
    int32_t boDebug;
    ochar* pocharRemoteArgs; // CCSID 850; holds the password when one was given
    int32_t boAuthor;        // user and password came from an author file
    int32_t boParmlibFailed; // an atom of the PARMLIB task could not be made or stored
};

// One pass over the command line (iPass 0: first, 1: second). Returns 0 or
// VRKARGS_RC_PARSE; the second pass reports every error it finds with a
// message (the scanner's own diagnostics for an unknown option or a missing
// argument).
[[nodiscard]] uint32_t vrkargsParse(vrkargs* pargs, int argc, char** argv, int iPass);

// What the command line asks before any service starts, so that it works
// without an installation: help anywhere, the version alone, no argument at
// all, or an option the program does not know or that ends the line without
// its value (its VRKU418E or VRKU503E is issued, in deferred mode until the
// message service runs). The scan is silent.
enum : int
{
    VRKARGS_EARLY_NONE = 0,
    VRKARGS_EARLY_HELP,
    VRKARGS_EARLY_VERSION,
    VRKARGS_EARLY_EMPTY,
    VRKARGS_EARLY_UNKNOWN,
    VRKARGS_EARLY_CREDITS, // the credits alone, as the version
};
int vrkargsEarlyRequest(int argc, char** argv);

// The credits that -z shows.
extern const char* const gpzcVrkargsCredits;

// The line that says which options a run needs, printed after VRKU324E.
extern const char* const gpzcVrkargsUsage;

// Checks the options against each other: 0, or VRKARGS_RC_CONTROL with one
// message.
[[nodiscard]] uint32_t vrkargsControl(const vrkargs* pargs);

// The qualifier of -t when one was given, else none.
const char* vrkargsGetQualifier(const vrkargs* pargs);

// Releases the strings of the record (not the PARMLIB task) and clears the
// password.
void vrkargsDelete(vrkargs* pargs);
