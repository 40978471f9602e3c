// Private to the sources of the vrk3config module: what its files share.
#pragma once

#include "vrk3config.h"

#include <cstddef>

// The writable run record, for this folder's setters (and tests that reset it).
vrk3Config& _configRun();

// New string top/cfg/name; none with CONFIG_RC_MEMORY or CONFIG_RC_ABSENT in
// the out word (left alone on success).
char* _configGetFileName(const char* pzcTop, const char* pzcName, uint32_t* pulRc);

// Line readers, over an open file.
// Positions the file after the header of the section; *pboFound is 0 when the
// end of the file was reached. 0, or the line reader's failure word.
[[nodiscard]] uint32_t _configSearchSection(FILE* pfile, const char* pzcSection, int* pboFound);

// Which of the named sections the file holds, read in one pass from its start:
// aboFound[i] for apzcNames[i]. 0, or the line reader's failure word.
[[nodiscard]] uint32_t _configFindSections(FILE* pfile, const char* const* apzcNames, bool* aboFound, size_t ulCount);

// The value of a key of a section (empty: before the first header), as a new
// string in gccsidMixed; none with a failure word, and a message when asked.
ochar* _configReadVariable(FILE* pfile, const char* pzcSection, const char* pzcKey, int boMessage, uint32_t* pulRc);

// The keys of a section, in every place the file gives it (none or empty:
// from the current position up to the next header), as a new dictionary, a
// later row of a key winning; none when it has no key or on failure.
ostrdict* _configReadSection(FILE* pfile, const char* pzcSection, uint32_t* pulRc);

// Every key of the file under its section name; none when it has no key.
ostrdict* _configReadExternalSections(FILE* pfile, uint32_t* pulRc);

// Splits a line in place: 0 with key and value, CONFIG_RC_COMMENT, or
// CONFIG_RC_INVALID.
[[nodiscard]] uint32_t _configProcessRow(char* pcLine, char** ppcKey, char** ppcValue);

// The installation's locale file, or none: a file that is not there leaves
// the built-in tables alone, without a message. One opening serves the
// tables and the scheme.
FILE* _configOpenLocaleFile(const char* pzcTop);

// The file's [mixeddecomp], [backupcodeset] and [locales] tables; pzcFile
// names the file in messages. CONFIG_RC_NOT_CHARACTERS after VRKU347E for a
// CCSID of characters of another class, OCNVFT_E_CREATE after it for a
// locale's CCSID that is no number, CONFIG_RC_NOT_DBCS after VRKU505E.
[[nodiscard]] uint32_t _configLoadLocaleTables(FILE* pfile, const char* pzcFile);

// Each triple (SBCS, mixed, DBCS) changes only when [scheme] gives it whole.
// 0, CONFIG_RC_NOT_CHARACTERS after VRKU347E for a triple whose first or
// second CCSID is no single-byte or mixed code page, or CONFIG_RC_NOT_DBCS
// after VRKU505E for one whose third is no double-byte one (both keys are
// read and told).
[[nodiscard]] uint32_t _configLoadScheme(FILE* pfile, const char* pzcFile, uint16_t* pusAsciiSbcs,
                                         uint16_t* pusAsciiMixed, uint16_t* pusAsciiDbcs, uint16_t* pusEbcdicSbcs,
                                         uint16_t* pusEbcdicMixed, uint16_t* pusEbcdicDbcs);
