// Private to the sources of the vrk3main module: what its files share.
#pragma once

#include "vrk3main.h"

// Forgets the working directory; above level 4 leaves deferred mode and issues
// VRKU366I with the level and the whole word.
void _mainGetReturnCode(uint32_t ulRc);

// The help text: the options, then what a run needs and where its files go.
std::string _mainHelpText();

// Help text (one message) and VRKU414I.
void _mainZALHelpOption();
void _mainZALVersionOption();

// -f then -t; 0 with neither.
[[nodiscard]] uint32_t _mainExecuteUnload(vrkargs* pargs);

// Authorisation, control step, disconnection, run step; the highest severity.
[[nodiscard]] uint32_t _mainExecuteLocal(vrkcontrol* pcontrol);

// The control-file request.
[[nodiscard]] uint32_t _mainZALFileOption(vrkargs* pargs);

// Prints the file with a column ruler and numbered pieces of at most 133
// bytes: 0, or MAIN_RC_ECHO when it cannot be opened or memory refuses the
// echo.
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

// The LOADOPT_DATA atom of a LOADOPT statement text, or none.
vrkatom* _mainBuildLoadOptList(const ochar* pocharText);

// Switches to the instance owner's real ids and the caller's (or the
// identity's) effective ids, and names the instance for the DB2 client.
[[nodiscard]] uint32_t _mainChangeUsers(vrkargs* pargs);

// First step of a local execution: connection and authorities, or nothing for
// a catalog read from a backup image.
[[nodiscard]] uint32_t _mainControlAuth(vrktask* ptaskGlobal);

// A run that a signal interrupted is no success, whatever its steps gave: at
// least MAIN_RC_INTERRUPTED, said once (VRKU347E with the signal); its files
// were named as the interrupt left them.
[[nodiscard]] uint32_t _mainInterrupted(uint32_t ulRc);
