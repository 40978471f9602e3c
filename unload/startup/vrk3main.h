// Subsystem startup/ — the program: command line, main sequence, requests,
// pending entries. Uses every folder below it.
//
// The unload program's start-up and request: the end-of-run report and exit
// level, help and version, the PARMLIB task, the switch to the instance
// owner's ids, the authorisation step, and the control-file, single-table and
// remote requests with the four steps of a local execution. The main sequence
// itself is the program's main (db2zal_main.cpp).
#pragma once

#include "orc.h"
#include "vrk3config.h"
#include <cstdint>
#include <string>

struct vrkargs;
struct vrkatom;
struct vrkcontrol;
struct vrktask;
struct ochar;
struct ostream;

// The program's version text.
constexpr const char* MAIN_VERSION = CONFIG_PRODUCT_VERSION;

// Return-code words of the start-up module.
constexpr uint32_t MAIN_RC_SYSIN = 0x0124A001;        // control file or standard input unreadable
constexpr uint32_t MAIN_RC_SYNTAX = 0x0124A002;       // syntax error in the control statements
constexpr uint32_t MAIN_RC_UNKNOWN_USER = 0x0124A003; // --identity or instance user unknown
constexpr uint32_t MAIN_RC_SWITCH = 0x0124A004;       // ids cannot be switched
constexpr uint32_t MAIN_RC_CONFIG = 0x0124A005;       // main configuration file not loaded
constexpr uint32_t MAIN_RC_SAVE_FILE = 0x0124A006;    // the other host did not take the control text
constexpr uint32_t MAIN_RC_STANDALONE = 0x0124A007;   // standalone without a catalog from backup
constexpr uint32_t MAIN_RC_MEMORY = 0x0124A008;       // a task tree cannot be built
constexpr uint32_t MAIN_RC_ECHO = 0x0124C000;         // the echo cannot open the file

// Width of the echo's column ruler; a piece of a control-file line is at most
// one byte longer (its line feed).
constexpr int MAIN_ECHO_WIDTH = 132;
constexpr int MAIN_ECHO_PIECE = 133;

// Forgets the working directory; above level 4 leaves deferred mode and issues
// VRKU366I with the level and the whole word.
void _mainGetReturnCode(uint32_t ulRc);

// The help text: the options, then what a run needs and where its files go.
std::string _mainHelpText();
// Help text (one message) and VRKU414I; both 0.
uint32_t _mainZALHelpOption();
uint32_t _mainZALVersionOption();

// -f then -t; 0 with neither.
[[nodiscard]] uint32_t _mainExecuteUnload(vrkargs* pargs);
// Authorisation, control step, disconnection, run step; the highest severity.
[[nodiscard]] uint32_t _mainExecuteLocal(vrkcontrol* pcontrol);

// The control-file request.
[[nodiscard]] uint32_t _mainZALFileOption(vrkargs* pargs);
// Prints the file with a column ruler and numbered pieces of at most 133
// bytes: 0, or MAIN_RC_ECHO when it cannot be opened.
[[nodiscard]] uint32_t _mainCopySysinToSysprint(const char* pzcFileName);
// The single-table request, and its task tree.
[[nodiscard]] uint32_t _mainZALTableOption(vrkargs* pargs);
vrktask* _mainBuildTaskGlobal(vrkargs* pargs);
// The statement text of the table request into a new string in the CCSID:
// "SELECT * FROM " ["qualifier".]"table" and a blank; a double quote inside a
// name is doubled, so a name cannot end its delimited identifier.
ochar* _mainBuildSelectText(const char* pzcQualifier, const char* pzcTable, uint16_t usCCSID);

// A request sent to another host, with the control file's text whole.
std::string _mainStreamText(ostream* pstream);
uint32_t _mainExecuteRemote(vrkargs* pargs, ostream* pstream);

// The PARMLIB task from the parmlib fields and configuration keys, stored in
// the record; and the atoms of the command line and further keys.
vrktask* _mainCreateParmlib(vrkargs* pargs);
[[nodiscard]] uint32_t vrkargsFillParms(vrkargs* pargs);
// The LOADOPT_DATA atom of a LOADOPT statement text, or none.
vrkatom* _mainBuildLoadOptList(const ochar* pocharText);

// Switches to the instance owner's real ids and the caller's (or the
// identity's) effective ids, and names the instance for the DB2 client.
[[nodiscard]] uint32_t _mainChangeUsers(vrkargs* pargs);
// First step of a local execution: connection and authorities, or nothing for
// a catalog read from a backup image.
[[nodiscard]] uint32_t _mainControlAuth(vrktask* ptaskGlobal);

// What the program gives the control step of the modules above it: the backup
// catalog, backup handles and the IXF header records.
struct vrkcontrolServices;
extern const vrkcontrolServices gcontrolServices;
