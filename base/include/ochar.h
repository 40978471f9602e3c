// The base library's string: a byte buffer that knows its byte count, its length
// in characters and the code page (CCSID) of its bytes, so that any text can be
// handed to the code-page service. A zero byte always follows the text; the class
// of the CCSID (single-byte, double-byte, mixed, bit data) decides how lengths count.
#pragma once

#include <cstdio>

// Record of a string. Plain data: callers read the fields directly.
struct ochar
{
    struct
    {
        // In varchar form the buffer starts with a 2-byte big-endian length prefix
        // and the text follows it; otherwise the text starts here.
        char* pcBuffer;
    } data;
    int iSizeUsed;          // bytes of text (the varchar prefix not counted)
    int iSizeBuffer;        // text capacity: the allocation holds this + 1 (+ 3 in varchar form)
    int iLen;               // characters: iSizeUsed, or iSizeUsed / 2 for DBCS
    unsigned short usCCSID; // 65535 is bit data
    unsigned short usFlags;
};

// Flag bits of usFlags.
#define OCHAR_F_BUFFER_OWNED 0x0001 // freed with the string
#define OCHAR_F_VARCHAR 0x0002      // buffer starts with a 2-byte big-endian prefix
#define OCHAR_F_REAL_LENGTH 0x0004  // the prefix counts characters, not bytes
#define OCHAR_F_SBCS 0x0010         // class: single-byte
#define OCHAR_F_DBCS 0x0020         // class: double-byte (byte counts are even)
#define OCHAR_F_VBCS 0x0040         // class: mixed single and double bytes
#define OCHAR_F_FBD 0x0080          // class: bit data
#define OCHAR_F_ASCII 0x0100        // family: ASCII-based
#define OCHAR_F_EBCDIC 0x0200       // family: EBCDIC-based
#define OCHAR_F_UNICODE 0x0400      // family: Unicode (UTF-16 and UTF-8 CCSIDs)

#define OCHAR_F_CLASS 0x00F0
#define OCHAR_F_FAMILY 0x0700

// CCSIDs with a meaning of their own.
#define OCHAR_CCSID_850 850
#define OCHAR_CCSID_37 37
#define OCHAR_CCSID_BIT_DATA 65535

// Largest length a varchar prefix (signed 16 bits) can hold.
#define OCHAR_VARCHAR_MAX 32767

// Return codes of the string module. The 0x18xxx codes have bit 15 set but no
// severity, so a caller that keeps its highest result passes over them.
#define OCHAR_RC_NO_MEMORY 0x10001      // an allocation failed
#define OCHAR_RC_INVALID 0x10002        // invalid string, no class, or an unhandled action
#define OCHAR_RC_AREA_TOO_SMALL 0x18001 // the target of a copy out is too small
#define OCHAR_RC_NO_INPUT 0x18006       // the control-text re-flow got no input or output
#define OCHAR_RC_NO_TABLE 0x18007       // the CCSID class table cannot be created
#define OCHAR_RC_BAD_CCSID 0x18008      // a CCSID cannot be registered

// Actions of ocharPad: which end of the string moves.
#define OCHAR_PAD_START 0x1
#define OCHAR_PAD_END 0x2

// ---------------------------------------------------------------------------
// Life cycle

// A new string with an owned, zero-filled buffer of iSize bytes of capacity (no
// buffer for 0). CCSID 0 means 850. Returns none when memory is short.
ochar* ocharCreate(int iSize, unsigned short usCCSID);

// Initialises caller-owned storage as ocharCreate does. Returns 0 or 0x10001 (the
// string then has no buffer). With size 0 the string is not valid until text is added.
[[nodiscard]] int ocharInit(ochar* pochar, int iSize, unsigned short usCCSID);

// A string holding a copy of iLength bytes in CCSID usCCSID (not 0). Returns 0 or
// 0x10001.
[[nodiscard]] int ocharInitFromFixed(ochar* pochar, const void* pvBytes, int iLength, unsigned short usCCSID);
ochar* ocharCreateFromFixed(const void* pvBytes, int iLength, unsigned short usCCSID);

// Replaces the content of an initialised string by a copy of the bytes; the class
// is rebuilt from the CCSID and the varchar form ends. Returns 0 or 0x10001.
[[nodiscard]] int ocharResetFromFixed(ochar* pochar, const void* pvBytes, int iLength, unsigned short usCCSID);

// A varchar-form string from a varchar (2-byte big-endian signed length n, then the
// text). With OCHAR_F_REAL_LENGTH among usFlags a DBCS prefix counts characters.
// Returns 0, 0x10001, or 0x10002 for a negative prefix.
[[nodiscard]] int ocharInitFromVarchar(ochar* pochar, const void* pvVarchar, unsigned short usCCSID,
                                       unsigned short usFlags);
ochar* ocharCreateFromVarchar(const void* pvVarchar, unsigned short usCCSID, unsigned short usFlags);

// A new empty varchar-form string; only OCHAR_F_REAL_LENGTH of usFlags is kept.
ochar* ocharCreateVarchar(int iSize, unsigned short usCCSID, unsigned short usFlags);

// A copy with a buffer of its own; none for none or when memory is short. The
// source must be valid.
ochar* ocharClone(const ochar* pochar);

// Frees an owned buffer and zeroes the record; the storage can be initialised again.
void ocharDelete(ochar* pochar);

// Deletes a string made by a Create operation or ocharClone and frees the record.
void ocharDestroy(ochar* pochar);

// Empties a string that has a buffer; buffer, CCSID and flags stay.
void ocharClean(ochar* pochar);

// 0 for a consistent string, 0x10002 otherwise (none, no buffer, bad sizes).
[[nodiscard]] int ocharIsNotValid(const ochar* pochar);

// Attaches caller memory (iSize bytes of capacity, iSizeUsed bytes of text) to a
// string that owns no buffer and is not in varchar form. Nothing is written; the
// caller keeps the memory and applies only operations that fit in it (they write a
// zero byte after the text, so such an area holds iSize + 1 bytes). An operation
// that needs more room continues in an owned copy and leaves the area alone.
void ocharSetBuffer(ochar* pochar, char* pcBuffer, int iSize, int iSizeUsed);

// Attaches a caller's varchar (prefix, then iSize bytes of capacity, then one byte
// for the zero) to an SBCS varchar-form string that owns no buffer, and writes a
// zero byte after the text.
// Returns 0, or 0x10002 when the prefix is negative or above iSize (nothing attached).
[[nodiscard]] int ocharSetVarchar(ochar* pochar, char* pcVarchar, int iSize);

// Hands the buffer (in varchar form, the prefix address) to the caller, who then
// owns it; the string still points at it.
char* ocharGiveData(ochar* pochar);

// The text of a string with a buffer (past the prefix in varchar form).
char* ocharGetBuffer(const ochar* pochar);

// Texts are always terminated: nothing to do.
void ocharMakeC(ochar* pochar);

// Sets the CCSID (not 0) and its class, then empties the string.
void ocharResetCodePage(ochar* pochar, unsigned short usCCSID);

unsigned short ocharGetCodePage(const ochar* pochar);

// Class tests. A string counts as DBCS when OCHAR_F_DBCS is set.
inline bool ocharIsSBCS(const ochar* pochar)
{
    return (pochar->usFlags & OCHAR_F_SBCS) != 0;
}
inline bool ocharIsDBCS(const ochar* pochar)
{
    return (pochar->usFlags & OCHAR_F_DBCS) != 0;
}
inline bool ocharIsVBCS(const ochar* pochar)
{
    return (pochar->usFlags & OCHAR_F_VBCS) != 0;
}
inline bool ocharIsFBD(const ochar* pochar)
{
    return pochar->usCCSID == OCHAR_CCSID_BIT_DATA;
}

// ---------------------------------------------------------------------------
// CCSID classes. The table is process-wide; lookups take no lock and may run in
// any thread. Registrations happen in the main thread before worker threads start.

// Class word of a CCSID (class bit | family bit), 0 for a CCSID the table lacks.
unsigned int ocharGetFlagCcsid(unsigned short usCCSID);

// Gives a CCSID the table lacks a class word. A CCSID already known keeps its class
// (result 0). CCSIDs 0, 1, 65534 and a class word without class or family bits
// give 0x18008.
[[nodiscard]] int ocharRegisterCcsid(unsigned short usCCSID, unsigned int uiClass);

// ---------------------------------------------------------------------------
// Copy and append. Bytes are copied as they are: the caller makes the CCSIDs agree.
// Every operation grows the target to exactly what it needs and keeps it terminated.

// Copies the source's text over the target's (target keeps CCSID and flags). A
// source without a buffer changes nothing. Returns 0 or 0x10001.
[[nodiscard]] int ocharCopy(const ochar* pocharSource, ochar* pocharTarget);

// ocharInit with the source's length and CCSID, then ocharCopy.
[[nodiscard]] int ocharInitCopy(ochar* pochar, const ochar* pocharSource);

// Appends the source's text. Returns 0 or 0x10001.
[[nodiscard]] int ocharAppend(ochar* pocharTarget, const ochar* pocharSource);

// Appends n bytes (single-byte handling) or n two-byte characters (DBCS handling).
[[nodiscard]] int ocharAppendFixedS(ochar* pochar, const void* pvBytes, int n);
[[nodiscard]] int ocharAppendFixedD(ochar* pochar, const void* pvBytes, int n);

// Appends n characters by the string's class; 0x10002 for a string of no class.
[[nodiscard]] int ocharAppendFixed(ochar* pochar, const void* pvBytes, int n);

// Appends one character: two bytes high byte first for DBCS, else its low byte.
[[nodiscard]] int ocharAppendChar(ochar* pochar, unsigned short usChar);

// Appends the first string, the separator, then the second string. A non-zero width
// appends a string as a field of that many bytes filled with its pad character; a
// zero width appends it without its trailing pad characters. The separator (when
// not 0) follows a first string that added text.
[[nodiscard]] int ocharConcatene(ochar* pocharTarget, const ochar* pochar1, int iWidth1, unsigned short isPad1,
                                 const ochar* pochar2, int iWidth2, unsigned short isPad2, unsigned short usSep);

// ---------------------------------------------------------------------------
// Copies out into caller areas. None writes a terminating zero.

// Copies at most n bytes; returns the count copied.
int ocharCopyToChar(const ochar* pochar, void* pvTarget, int n);

// Fills exactly iWidth bytes: the text, then pad characters (two-byte, high byte
// first, for DBCS). A longer text gives its first iWidth bytes and 0x18001.
[[nodiscard]] int ocharCopyToCharFixed(const ochar* pochar, void* pvTarget, int iWidth, unsigned short usPad);

// Writes a 2-byte big-endian prefix (characters with OCHAR_F_REAL_LENGTH among
// usFlags, else bytes) and the text. A length above iMax gives prefix 0 and 0x18001;
// the area holds 2 bytes plus the text.
[[nodiscard]] int ocharCopyToVarchar(const ochar* pochar, void* pvTarget, int iMax, unsigned short usFlags);

// ---------------------------------------------------------------------------
// Fitting, stripping, comparing, searching

// Fits the string to exactly n characters, adding pad characters or cutting at the
// start (OCHAR_PAD_START) or the end (OCHAR_PAD_END). Returns 0, 0x10001, or 0x10002
// for no action or a string of no class.
[[nodiscard]] int ocharPad(ochar* pochar, int n, int iAction, unsigned short usPad);

// Removes trailing pad characters; returns the new length in characters.
int ocharStrip(ochar* pochar, unsigned short usPad);

// Compares the texts bytewise as unsigned values; trailing pad characters of the
// longer text do not count. Negative, 0 or positive.
int ocharCompare(const ochar* pochar1, const ochar* pochar2, unsigned short usPad);

// Offset of the first (last) occurrence of a byte in the text, -1 when absent.
int ocharChr(const ochar* pochar, char c);
int ocharRChr(const ochar* pochar, char c);

// ---------------------------------------------------------------------------
// Translation between CCSIDs 37 and 850: table lookups, no conversion service.
// Each table is a permutation of the 256 byte values and the other's inverse.
extern const unsigned char ocharTransEBCDIC_ASCII[256]; // 37 -> 850
extern const unsigned char ocharTransASCII_EBCDIC[256]; // 850 -> 37

// Translates (or, for equal CCSIDs, copies) the source into the target for the
// pairs of 37 and 850. Returns 0, 0x10001, or 0x10002 for any other pair (the
// target is then untouched).
[[nodiscard]] int ocharTranslate(const ochar* pocharSource, ochar* pocharTarget);

// A new allocation (free()) of the n bytes translated 37 <-> 850, copied for any
// other pair; *piOut receives n. None when memory is short.
char* ocharTranslateClone(unsigned short usSource, unsigned short usTarget, const void* pvBytes, int n, int* piOut);

// Writes the n bytes into the caller's buffer, translated 37 <-> 850, copied
// otherwise.
void ocharTranslateCopy(unsigned short usSource, unsigned short usTarget, const void* pvBytes, int n, void* pvTarget);

// ---------------------------------------------------------------------------
// Diagnostic pictures: a header line and hex lines of 16 bytes. With a stream they
// go there; without one, to the string module's selectors ("$CHAR" traces,
// "$CHARD" debug), and nothing is written while those are not selected.

void ocharDump(const ochar* pochar, FILE* pfile, int iIndent);
void ocharTrace(const ochar* pochar, int iIndent);
void ocharDumpBuffer(const void* pvBytes, FILE* pfile, const void* pvDisplayed, long lCount);
void ocharTraceBuffer(const void* pvBytes, FILE* pfile, const void* pvDisplayed, long lCount);
void ocharDump2(const char* pzcSelector, FILE* pfile, const ochar* pochar, int iIndent);
void ocharPrintServices(const ochar* pochar, const char* pzcSelector, int iIndent);

// ---------------------------------------------------------------------------
// Conversion between code pages (through the code-page service, ocnvft.h).

// Converts the string in place into the CCSID: the 37/850 table for that pair,
// the code-page service for every other. On failure the string holds its
// former text and CCSID again (as a plain string owning its buffer) and the
// service's code is the result. Returns 0, 0x10001 or the service's code.
[[nodiscard]] int ocharConvert(ochar* pochar, unsigned short usCCSID);

// One character of CCSID 850 in the CCSID (a DBCS result as two bytes, high
// first), through a process-wide cache. *piRc receives 0 or the conversion's
// code, also when the result comes from the cache; on failure the result is
// the character unchanged. CCSIDs 850, 0 and 65535 give the character and
// leave *piRc alone.
unsigned short ocharConvertChar(unsigned char c, unsigned short usCCSID, int* piRc);
