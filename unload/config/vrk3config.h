// Subsystem config/ — installation and configuration: configuration files,
// parmlib, file and process tools, statistics. Uses the base library.
//
// Configuration files under $TOPZAL/cfg: the main file db2zal.cfg (key lines
// up to the first section header), the external parameters db2zal.external,
// the locale file db2zal.locale and the trace and debug selections. All share
// one line grammar: "[section]" headers in column 1, "#" comments, key = value
// lines. Also the language and code pages of the run. Everything is loaded in
// the main process at start-up, before threads and children exist, and only
// read afterwards.
#pragma once

#include <cstdint>
#include <cstdio>

struct ochar;
struct ostrdict;

// Return-code words of the configuration module.
constexpr uint32_t CONFIG_RC_NO_CODEPAGE = 0x0111A001; // no code page for the locale
constexpr uint32_t CONFIG_RC_NO_TOPZAL = 0x0111A002;   // TOPZAL is not set
constexpr uint32_t CONFIG_RC_INVALID = 0x0111A005;     // neither comment, header nor key line
constexpr uint32_t CONFIG_RC_NO_SECTION = 0x0111A006;
constexpr uint32_t CONFIG_RC_NO_KEY = 0x0111A007;
constexpr uint32_t CONFIG_RC_MEMORY = 0x0111A008;
constexpr uint32_t CONFIG_RC_ABSENT = 0x0111A009;         // the file is not present
constexpr uint32_t CONFIG_RC_NOT_DBCS = 0x0111A00A;       // a double-byte CCSID of db2zal.locale that is none
constexpr uint32_t CONFIG_RC_NOT_CHARACTERS = 0x0111A00B; // a CCSID of characters of db2zal.locale of another class
constexpr uint32_t CONFIG_RC_COMMENT = 0x01119004;        // a comment or empty line (internal)

// Longest section name and key of an external parameter, together.
// The version both programs of an installation report.
constexpr const char* CONFIG_PRODUCT_VERSION = "02.02.003.02(051128)";

constexpr size_t CONFIG_EXTERNAL_KEY_MAX = 1024;

// Keys of db2zal.cfg, values ochar in gccsidMixed; none when the file held no key.
extern ostrdict* gpstrdictConfig;
// Keys of db2zal.external stored as section name followed by the key.
extern ostrdict* gpstrdictExternal;

// The settings of the run that the folders below start-up read: one record,
// filled by start-up in the main process before any thread or child exists and
// read-only afterwards (children inherit it). Only this folder's setters write
// it; every reader goes through the const reference gconfig. The decimal point
// of the run, gwcDecimal, belongs to the decimal module (odecimal.h), which is
// below this folder.
struct vrk3Config
{
    // CCSIDs of the run; the locale sets them. Configuration values and
    // command-line texts carry gccsidMixed.
    uint16_t gccsidSBCS = 1208;
    uint16_t gccsidMixed = 1208;
    uint16_t gccsidDBCS = 1200;
    // Quote of strings and quote of delimited identifiers: fixed for the run.
    static constexpr char gwcLitteral = '\'';
    static constexpr char gwcQualified = '"';
    // None, or the working directory followed by "/"; set by the command line
    // (toolsCreateWorkingDir) and put before every relative file name.
    char* gpzcWorkingDir = nullptr;
    // Dump switches of the command line: extent-map extents read by the
    // tablespace layer, extent-map pages met in backup images (both
    // --dump-emp), data pages and record types of the unload units
    // (--dump-dat); each goes to its reader's debug trace.
    int gboDumpEmp = 0;
    int gboDumpEmpBck = 0;
    int gboDumpDat = 0;
    // The control text as the control step read it (of a file or of standard
    // input), ulControl bytes: what a remote run is sent, so that it runs the
    // very text checked here. None before it is read.
    char* gpcControl = nullptr;
    size_t gulControl = 0;
};
extern const vrk3Config& gconfig;

// The dump switches, set by the command line's second pass.
void configSetDumpEmp();
void configSetDumpDat();
// Keeps a copy of the n bytes of the control text read (gpcControl): false
// when memory refuses it. configForgetControl releases it.
[[nodiscard]] bool configKeepControl(const char* pc, size_t n);
void configForgetControl();

// 0 and the value of TOPZAL, or CONFIG_RC_NO_TOPZAL. A relative value is
// first made absolute under the current directory (in the environment too,
// for the processes the program starts).
[[nodiscard]] uint32_t configVerifyTopzal(const char** ppzcTopzal);
// 0 when the directory holds the cfg directory of an installation, else
// CONFIG_RC_NO_TOPZAL after VRKU347E naming it, so that an installation named
// wrong is told as such before one of its files is missed.
[[nodiscard]] uint32_t configCheckInstallation(const char* pzcTop);
// New string (free()) $TOPZAL/cfg/db2zal.cfg; none when absent or out of memory.
char* configGetFileName();

// Loads db2zal.cfg from the top directory, or the named file when boFullName
// is set (a relative name is taken under the working directory). The section
// is always none.
[[nodiscard]] uint32_t configLoadConfig(const char* pzcTopOrFile, const char* pzcSection, int boFullName);
// The stored value (the dictionary keeps it), or none.
ochar* configGetParam(const char* pzcSection, const char* pzcKey);
// In a list "name:value, name:value", the value of the item's name as a new
// string in the list's CCSID; none when no name matches.
ochar* configUseItemInLst(const ochar* pcharList, const char* pzcItem);
// The same value where it lies in the list's text, *pulLen bytes long; none
// when no name matches. It takes no memory, so none always means absent.
const char* configFindItemInLst(const ochar* pcharList, const char* pzcItem, size_t* pulLen);
// After a failure for an instance that a list key of db2zal.cfg does not
// name (instusers, insthomes): VRKU504I with the key, the file, what the key
// holds, and an example item (instance:pzcExample).
void configTellInstanceMissing(const char* pzcKey, const char* pzcInstance, const char* pzcExample);
// Copies the user defaults of db2zal.cfg into the parmlib fields.
void configGetDefaultUserParam(const char* pzcSection);
// Loads db2zal.external.
[[nodiscard]] uint32_t configLoadExternal(const char* pzcTop);
ochar* configGetExternalParam(const char* pzcSection, const char* pzcKey);
// Frees both dictionaries (end of the process, and tests).
void configDestroyModule();

// Language and code pages: loads db2zal.locale, takes the locale from LANG,
// builds the code-page service and sets the run's CCSIDs. Gives the locale
// (LANG's value, not copied) and the message-bundle path (new string, free()).
// 0, CONFIG_RC_NO_CODEPAGE after VRKU417E, CONFIG_RC_NOT_DBCS after VRKU505E,
// CONFIG_RC_NOT_CHARACTERS after VRKU347E, or the locale file's failure word.
[[nodiscard]] uint32_t configSetLanguage(const char* pzcTop, const char** ppzcLocale, char** ppzcBundlePath);

// The selection words of db2zal.trace (db2zal.debug with the debug flag),
// upper-cased, each followed by one blank, as a new string in CCSID 850;
// empty when the file is absent.
ochar* configReadFileTrace(const char* pzcTop, int boDebug);
